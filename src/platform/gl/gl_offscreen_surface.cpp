/*
 * Provides a framebuffer with renderbuffers for colour and depth-stencil, and reads pixels back
 * from any framebuffer. The constructor creates the GL names once; allocate gives them storage,
 * and resize calls it again under the same names. Sizes are raised to at least 1 in both places.
 */
#include "platform/gl/gl_offscreen_surface.h"

#include <algorithm>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_error.h"

namespace korvel {

GlOffscreenSurface::GlOffscreenSurface(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
    allocate();
}

GlOffscreenSurface::~GlOffscreenSurface() {
    glDeleteRenderbuffers(1, &depth_);
    glDeleteRenderbuffers(1, &color_);
    glDeleteFramebuffers(1, &framebuffer_);
}

// The comparison uses the clamped size, so repeated calls with 0 do not allocate again. A real
// change discards the old picture, while framebuffer() keeps returning the same name.
void GlOffscreenSurface::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    allocate();
}

void GlOffscreenSurface::allocate() {
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The status is read while the framebuffer is bound, and the binding is cleared before a
    // possible throw.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw GlError("offscreen framebuffer incomplete");
}

std::vector<std::uint8_t> readFramebufferPixels(unsigned framebuffer, int width, int height) {
    // Widening first keeps the product out of int arithmetic. Rows have no padding: at width 3,
    // pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

}  // namespace korvel
