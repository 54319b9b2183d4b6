#pragma once

#include <cstdint>

#include "engine/core/asset.h"

namespace korvel {

enum class FilterMode { Point, Bilinear, Trilinear };
// Pixel layout in memory. Every texture of the engine model holds 8-bit RGBA.
enum class TextureFormat { RGBA32 };

// The engine's name of the format, as shown in logs ("RGBA32").
constexpr const char* textureFormatName(TextureFormat) {
    return "RGBA32";
}
enum class WrapMode { Repeat, Clamp };

// A picture the renderer can sample: a Texture2D or a RenderTexture.
class Texture : public Asset {
  public:
    Texture() = default;
    Texture(const Texture& other) = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Raised whenever the pixels changed, so that the renderer uploads them again.
    virtual std::uint64_t version() const = 0;
    TextureFormat format() const { return TextureFormat::RGBA32; }

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;
};

}  // namespace korvel
