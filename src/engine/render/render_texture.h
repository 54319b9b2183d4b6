#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/color.h"
#include "engine/render/texture.h"

namespace korvel {

// An off-screen picture a camera or a video player draws into, with an optional depth buffer.
// Pixels are RGBA8, bottom row first, as in Texture2D; depth values are 0 (near) .. 1 (far).
// Memory is allocated by `create` (or the first write) and freed by `release`, which keeps the
// description so that the texture can be created again; `destroyImmediate` frees it for good.
class RenderTexture : public Texture {
  public:
    // `depthBits` 0 means no depth buffer. Sizes outside 1..16384 make an empty texture.
    RenderTexture(int width, int height, int depthBits = 0);
    RenderTexture(const RenderTexture& other);
    ~RenderTexture() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depthBits() const { return depthBits_; }
    std::uint64_t version() const override { return version_; }

    // Changes the size; the pixels are released and allocated again on the next create.
    void setSize(int width, int height);

    bool isCreated() const { return created_; }
    void create();
    void release();

    Color getPixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    Color getPixelBilinear(float u, float v) const;
    void fill(Color c);
    // 4 bytes a pixel, bottom row first; empty until created.
    std::span<const std::uint8_t> rawData() const { return pixels_; }
    std::span<std::uint8_t> rawData();
    // One value a pixel, bottom row first; empty without a depth buffer.
    std::span<const float> depthData() const { return depth_; }
    std::span<float> depthData();
    void markChanged() { ++version_; }

    // Render textures neither destroyed nor deleted, for leak checks.
    static std::size_t liveCount();

  protected:
    void releaseResources() override;

  private:
    int width_ = 0;
    int height_ = 0;
    int depthBits_ = 0;
    bool created_ = false;
    std::vector<std::uint8_t> pixels_;
    std::vector<float> depth_;
    std::uint64_t version_ = 1;
};

}  // namespace korvel
