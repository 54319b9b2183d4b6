#pragma once

#include <cstdint>
#include <vector>

namespace korvel {

// A colour and depth framebuffer standing in for a window when korvel runs headless.
class GlOffscreenSurface {
  public:
    GlOffscreenSurface(int width, int height);
    ~GlOffscreenSurface();
    GlOffscreenSurface(const GlOffscreenSurface&) = delete;
    GlOffscreenSurface& operator=(const GlOffscreenSurface&) = delete;

    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    unsigned framebuffer() const { return framebuffer_; }

  private:
    void allocate();

    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned color_ = 0;
    unsigned depth_ = 0;
};

// RGBA8 pixels of a framebuffer's colour, bottom row first (the engine's texture order).
std::vector<std::uint8_t> readFramebufferPixels(unsigned framebuffer, int width, int height);

}  // namespace korvel
