/*
 * Keeps a render target's colour bytes and optional depth values in CPU memory that is allocated
 * late. setSize only records the size and drops the old storage; create allocates it, and the
 * writing methods and data accessors call create themselves. Reads do not allocate: before
 * creation they return a clear colour.
 */
#include "engine/render/render_texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/render/texture_pixels.h"

namespace korvel {

namespace {

std::atomic<std::size_t>& liveRenderTextures() {
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : depthBits_(std::max(depthBits, 0)) {
    liveRenderTextures()++;
    setSize(width, height);
}

RenderTexture::RenderTexture(const RenderTexture& other)
    : Texture(other),
      width_(other.width_),
      height_(other.height_),
      depthBits_(other.depthBits_),
      created_(other.created_),
      pixels_(other.pixels_),
      depth_(other.depth_) {
    liveRenderTextures()++;
}

RenderTexture::~RenderTexture() {
    // A texture destroyed earlier was counted out in releaseResources.
    if (alive())
        liveRenderTextures()--;
}

std::size_t RenderTexture::liveCount() {
    return liveRenderTextures().load();
}

void RenderTexture::setSize(int width, int height) {
    width_ = sanitizeTextureSize(width);
    height_ = sanitizeTextureSize(height);
    // Either both sides are zero or neither is: 100 x 0 becomes 0 x 0. getPixel relies on this
    // when it tests the width alone.
    if (width_ == 0 || height_ == 0)
        width_ = height_ = 0;
    release();
}

void RenderTexture::create() {
    if (created_ || !alive())
        return;
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    pixels_.assign(count * 4, 0);
    // Depth starts at 1, the far end. Without depth bits the buffer stays empty, and so does the
    // span from depthData.
    if (depthBits_ > 0)
        depth_.assign(count, 1.0f);
    created_ = true;
    ++version_;
}

void RenderTexture::release() {
    pixels_.clear();
    // clear alone keeps the capacity; this asks for the memory to be given back.
    pixels_.shrink_to_fit();
    depth_.clear();
    depth_.shrink_to_fit();
    created_ = false;
    ++version_;
}

void RenderTexture::releaseResources() {
    release();
    liveRenderTextures()--;
}

// The span points into the texture's own storage and must not be used after setSize or release.
std::span<std::uint8_t> RenderTexture::rawData() {
    create();
    return pixels_;
}

std::span<float> RenderTexture::depthData() {
    create();
    return depth_;
}

Color RenderTexture::getPixel(int x, int y) const {
    if (!created_ || width_ == 0)
        return Color::clear();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Four bytes per pixel, row by row: x = 2, y = 1 at width 4 starts at byte (1 * 4 + 2) * 4 =
    // 24.
    const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

// Does not raise the version, so callers mark the texture changed once after a batch of writes.
// Points outside are ignored before anything is allocated.
void RenderTexture::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    create();
    // create does nothing on a destroyed texture, which leaves no pixels to index.
    if (!created_)
        return;
    auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = channelByte(c.r);
    p[1] = channelByte(c.g);
    p[2] = channelByte(c.b);
    p[3] = channelByte(c.a);
}

Color RenderTexture::getPixelBilinear(float u, float v) const {
    if (!created_)
        return Color::clear();
    return sampleBilinear(width_, height_, u, v, [this](int x, int y) { return getPixel(x, y); });
}

void RenderTexture::fill(Color c) {
    create();
    if (pixels_.empty())
        return;
    const std::uint8_t rgba[4] = {channelByte(c.r), channelByte(c.g), channelByte(c.b),
                                  channelByte(c.a)};
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
        std::copy(rgba, rgba + 4, &pixels_[i]);
    ++version_;
}

}  // namespace korvel
