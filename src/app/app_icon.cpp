#include "app/app_icon.h"

#include <algorithm>
#include <cmath>

#include "screens/ui_nodes.h"

namespace korvel {
namespace {

struct Rgba {
    float r, g, b, a;
};

// Coverage of a rounded square of half side `half` and corner radius `radius` around the
// centre, at a point in units of the icon's size (-0.5..0.5).
bool inRoundedSquare(float x, float y, float half, float radius) {
    const float dx = std::max(std::fabs(x) - (half - radius), 0.0f);
    const float dy = std::max(std::fabs(y) - (half - radius), 0.0f);
    return dx * dx + dy * dy <= radius * radius;
}

Rgba colourAt(float x, float y) {
    const Rgba orange{kButtonColour.r, kButtonColour.g, kButtonColour.b, 1.0f};
    const Rgba white{1.0f, 1.0f, 1.0f, 1.0f};
    const Rgba navy{kPanelColour.r, kPanelColour.g, kPanelColour.b, 1.0f};
    // The dot above the marker's centre: what korvel places on a marker.
    const float dotX = x - 0.12f;
    const float dotY = y + 0.12f;
    if (dotX * dotX + dotY * dotY <= 0.09f * 0.09f)
        return white;
    if (inRoundedSquare(x, y, 0.22f, 0.02f))
        return navy;
    if (inRoundedSquare(x, y, 0.32f, 0.04f))
        return white;
    if (inRoundedSquare(x, y, 0.48f, 0.12f))
        return orange;
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace

std::vector<std::uint8_t> drawAppIcon(int size) {
    constexpr int kSamples = 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            // Premultiplied sums over a grid of samples inside the pixel.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = (px + (sx + 0.5f) / kSamples) / size - 0.5f;
                    const float y = (py + (sy + 0.5f) / kSamples) / size - 0.5f;
                    const Rgba c = colourAt(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            const float alpha = a / (kSamples * kSamples);
            auto channel = [&](float premultiplied) {
                const float value = a > 0.0f ? premultiplied / a : 0.0f;
                return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
            };
            out[0] = channel(r);
            out[1] = channel(g);
            out[2] = channel(b);
            out[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return rgba;
}

}  // namespace korvel
