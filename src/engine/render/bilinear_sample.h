#pragma once

#include <algorithm>
#include <cmath>

#include "engine/math/color.h"

namespace korvel {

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
