#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/render/texture.h"

namespace korvel {

// RGBA8 picture, rows stored bottom row first. The renderer uploads it again whenever `apply`
// raised its version. `destroyImmediate` releases the pixels and takes it out of `liveCount`.
class Texture2D : public Texture {
  public:
    Texture2D();
    Texture2D(int width, int height);
    Texture2D(const Texture2D& other);

    int width() const override { return width_; }
    int height() const override { return height_; }

    // Replaces the size; pixels become transparent black.
    void resize(int width, int height);

    Color getPixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    // Bilinear sample at normalised coordinates (u, v) with v up.
    Color getPixelBilinear(float u, float v) const;
    void fill(Color c);

    // 4 bytes a pixel, bottom row first.
    std::span<const std::uint8_t> rawData() const { return pixels_; }
    std::span<std::uint8_t> rawData() { return pixels_; }
    void loadRawData(int width, int height, std::vector<std::uint8_t> rgba);

    // Marks the pixels changed so that the renderer uploads them again.
    void apply() { ++version_; }
    std::uint64_t version() const override { return version_; }

    // Releases the pixel memory.
    void release();

    // Textures neither destroyed nor deleted, in the process, for leak checks.
    static std::size_t liveCount();

    ~Texture2D() override;

  protected:
    void releaseResources() override;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
};

}  // namespace korvel
