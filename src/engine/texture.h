#pragma once

#include <cstdint>

#include "engine/asset.h"

namespace korvel {

enum class FilterMode { Point, Bilinear, Trilinear };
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

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;
};

}  // namespace korvel
