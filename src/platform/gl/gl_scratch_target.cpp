/*
 * Owns the GL objects of an off-screen picture: a framebuffer drawing into a colour texture and a
 * depth-stencil renderbuffer, plus two textures filled from CPU memory for shaders to sample.
 * resize has to run first, as it alone generates the object names, which the uploads then bind and
 * fill. An upload leaves its texture bound on the active unit, and a resize that allocates also
 * leaves the framebuffer bound, so callers set their own bindings afterwards.
 */
#include "platform/gl/gl_scratch_target.h"

#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_error.h"

namespace korvel {
namespace {

// Applies to the texture bound at the call. GL's default minifying filter wants mipmaps, and with
// only level 0 supplied the texture would be incomplete without this.
void linearSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

GlScratchTarget::~GlScratchTarget() {
    // resize generates all five names together, so this one field stands for them all; an object
    // that was never resized makes no GL call here.
    if (framebuffer == 0)
        return;
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depthBuffer);
    const GLuint textures[3] = {color, source, depth};
    glDeleteTextures(3, textures);
}

void GlScratchTarget::resize(int w, int h) {
    if (framebuffer == 0) {
        glGenFramebuffers(1, &framebuffer);
        glGenTextures(1, &color);
        glGenTextures(1, &source);
        glGenTextures(1, &depth);
        glGenRenderbuffers(1, &depthBuffer);
    }
    // An unchanged size keeps the storage and its contents, and binds nothing.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    linearSampling();
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    // One packed buffer serves both depth and stencil. Shaders cannot sample a renderbuffer, hence
    // the separate depth texture.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GlError("image effect framebuffer incomplete");
}

void GlScratchTarget::uploadSource(const Texture& texture) {
    const std::uint8_t* pixels = nullptr;
    if (const auto* t2d = dynamic_cast<const Texture2D*>(&texture))
        pixels = t2d->rawData().empty() ? nullptr : t2d->rawData().data();
    else if (const auto* rt = dynamic_cast<const RenderTexture*>(&texture))
        pixels = rt->rawData().empty() ? nullptr : rt->rawData().data();
    glBindTexture(GL_TEXTURE_2D, source);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Anything without usable pixels becomes a single transparent black texel, so the sampler
    // still has a complete texture to read.
    const bool live = texture.alive() && texture.width() > 0 && texture.height() > 0 && pixels;
    const std::uint8_t none[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, live ? texture.width() : 1,
                 live ? texture.height() : 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, live ? pixels : none);
    linearSampling();
}

void GlScratchTarget::uploadDepth(int w, int h, const float* values) {
    glBindTexture(GL_TEXTURE_2D, depth);
    // Unpack alignment is context state that uploadSource sets to 1, so it is set again here; rows
    // of 4-byte floats always fit 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, values);
    // Linear filtering would mix depths across an outline: 0.2 beside 0.8 could read as 0.5, where
    // no surface lies.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace korvel
