/*
 * Holds RGBA8 pixels in one byte vector and counts the live textures of the whole program. Size
 * and vector change together: either width * height * 4 bytes, or 0 by 0 and empty. `resize`,
 * `loadRawData` and `release` call `apply` themselves, while `setPixel` and `fill` leave it to the
 * caller, so that many edits can share one call.
 */
#include "engine/render/texture2d.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/render/texture_pixels.h"

namespace korvel {

namespace {

std::atomic<std::size_t>& liveTextures() {
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

Texture2D::Texture2D() {
    liveTextures()++;
}

// Delegates to the default constructor, which already counts the texture.
Texture2D::Texture2D(int width, int height) : Texture2D() {
    resize(width, height);
}

Texture2D::Texture2D(const Texture2D& other)
    : Texture(other), width_(other.width_), height_(other.height_), pixels_(other.pixels_) {
    liveTextures()++;
}

Texture2D::~Texture2D() {
    // `releaseResources` has already taken a destroyed texture off the count, so only a live one
    // is subtracted here.
    if (alive())
        liveTextures()--;
}

void Texture2D::releaseResources() {
    release();
    liveTextures()--;
}

std::size_t Texture2D::liveCount() {
    return liveTextures().load();
}

void Texture2D::resize(int width, int height) {
    width_ = sanitizeTextureSize(width);
    height_ = sanitizeTextureSize(height);
    // One unusable side empties both, so no texture has a width without pixels.
    if (width_ == 0 || height_ == 0)
        width_ = height_ = 0;
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    apply();
}

Color Texture2D::getPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0)
        return Color::clear();
    // Reads outside the picture return the nearest edge pixel, whereas `setPixel` ignores such
    // positions.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Rows follow one another without padding: in a picture 4 wide, pixel (1, 2) starts at byte (2
    // * 4 + 1) * 4 = 36. The cast makes the product `size_t` rather than `int`.
    const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

void Texture2D::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = channelByte(c.r);
    p[1] = channelByte(c.g);
    p[2] = channelByte(c.b);
    p[3] = channelByte(c.a);
}

Color Texture2D::getPixelBilinear(float u, float v) const {
    return sampleBilinear(width_, height_, u, v, [this](int x, int y) { return getPixel(x, y); });
}

void Texture2D::fill(Color c) {
    if (pixels_.empty())
        return;
    const std::uint8_t rgba[4] = {channelByte(c.r), channelByte(c.g), channelByte(c.b),
                                  channelByte(c.a)};
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
        std::copy(rgba, rgba + 4, &pixels_[i]);
}

void Texture2D::loadRawData(int width, int height, std::vector<std::uint8_t> rgba) {
    // A buffer of the wrong length, such as 15 bytes for 2 by 2 pixels, leaves the texture empty
    // rather than keeping the old picture.
    if (sanitizeTextureSize(width) == 0 || sanitizeTextureSize(height) == 0 ||
        rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        resize(0, 0);
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    apply();
}

void Texture2D::release() {
    pixels_.clear();
    // `clear` alone would keep the capacity allocated.
    pixels_.shrink_to_fit();
    width_ = height_ = 0;
    apply();
}

}  // namespace korvel
