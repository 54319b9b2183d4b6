/*
 * Builds a surfaceless OpenGL 3.3 core context and makes it current on the constructing thread,
 * which is also the thread the destructor must run on to unbind it. Setup goes display, API,
 * context, current, and a failing step throws GlError, so a constructed object has a working
 * context.
 */
#include "platform/gl/egl_headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_error.h"

namespace korvel {

// The display is the process's one surfaceless display and stays initialised: terminating it
// unloads Mesa's driver, which leaves the driver's own allocations unreachable behind it.
EglHeadlessContext::EglHeadlessContext() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        throw GlError("EGL has no eglGetPlatformDisplayEXT");
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        throw GlError("EGL surfaceless platform not available");
    display_ = display;
    // eglCreateContext makes a context for the API bound at that moment, and EGL starts with
    // OpenGL ES, so this call must come first.
    if (!eglBindAPI(EGL_OPENGL_API))
        throw GlError("EGL cannot bind the OpenGL API");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context =
        eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        throw GlError("EGL cannot create an OpenGL 3.3 core context");
    context_ = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // A constructor that throws runs no destructor, so the context is destroyed by hand.
        eglDestroyContext(display, context);
        throw GlError("EGL cannot make the context current");
    }
}

EglHeadlessContext::~EglHeadlessContext() {
    // EGL puts off destroying a context while it is current, so it is unbound first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglReleaseThread();
}

std::string EglHeadlessContext::rendererName() const {
    // glGetString returns null on an error, and a std::string must not be built from null.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

}  // namespace korvel
