#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/math/color.h"
#include "engine/math/mathf.h"

// Pixel helpers shared by the engine's CPU-side pictures.

namespace korvel {

// Keeps sizes sane: a negative or absurd size becomes an empty picture.
inline int sanitizeTextureSize(int v) {
    return v > 0 && v <= 16384 ? v : 0;
}

// A colour channel (0..1, clamped) as a byte.
inline std::uint8_t channelByte(float v) {
    return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f));
}

// Bilinear sample at normalised (u, v) of a width x height picture whose `pixel(x, y)` clamps to
// the edges; transparent black for an empty picture or non-finite coordinates.
template <class Pixel>
Color sampleBilinear(int width, int height, float u, float v, const Pixel& pixel) {
    if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v))
        return Color::clear();
    // Far outside coordinates clamp to the edge anyway; this keeps the casts defined.
    u = std::clamp(u, -1.0f, 2.0f);
    v = std::clamp(v, -1.0f, 2.0f);
    const float fx = u * width - 0.5f;
    const float fy = v * height - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0;
    const float ty = fy - y0;
    const Color bottom = Color::Lerp(pixel(x0, y0), pixel(x0 + 1, y0), tx);
    const Color top = Color::Lerp(pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(bottom, top, ty);
}

}  // namespace korvel
