#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/object.h"

namespace korvel {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

// RGBA8 picture, rows stored bottom row first. The renderer uploads it again whenever `apply`
// raised its version.
class Texture2D : public Object {
  public:
    Texture2D();
    Texture2D(int width, int height);
    Texture2D(const Texture2D& other);

    int width() const { return width_; }
    int height() const { return height_; }
    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;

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
    std::uint64_t version() const { return version_; }

    // Releases the pixel memory.
    void release();

    // Textures alive in the process, for leak checks.
    static std::size_t liveCount();

    ~Texture2D() override;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
};

}  // namespace korvel
