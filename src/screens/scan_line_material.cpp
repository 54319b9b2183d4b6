#include "screens/scan_line_material.h"

#include <algorithm>
#include <cmath>

#include "engine/render/texture2d.h"

namespace korvel {

namespace {

constexpr int kRows = 32;
constexpr int kColumns = 4;
// Half the core's thickness and the glow's reach, as shares of half the quad's height.
constexpr float kCore = 0.12f;
constexpr float kGlow = 0.45f;
constexpr Color kLineColour{0.35f, 1.0f, 0.55f, 1.0f};

}  // namespace

std::shared_ptr<Material> scanLineMaterial() {
    auto texture = std::make_shared<Texture2D>(kColumns, kRows);
    texture->name = "scan line glow";
    for (int y = 0; y < kRows; ++y) {
        // 0 in the middle row, 1 at the top and bottom edges.
        const float d = std::fabs((y + 0.5f) / kRows * 2.0f - 1.0f);
        const float glow =
            d <= kCore ? 1.0f : std::exp(-std::pow((d - kCore) / kGlow * 2.2f, 2.0f));
        // The core whitens; the glow keeps the line's colour and fades out by the edge.
        const float white = d <= kCore ? 0.6f : 0.0f;
        const float alpha = std::clamp(glow * (1.0f - d * d), 0.0f, 1.0f);
        const Color c{kLineColour.r + (1.0f - kLineColour.r) * white, kLineColour.g,
                      kLineColour.b + (1.0f - kLineColour.b) * white, d >= 0.999f ? 0.0f : alpha};
        for (int x = 0; x < kColumns; ++x)
            texture->setPixel(x, y, c);
    }
    texture->apply();
    auto material = std::make_shared<Material>("Unlit/Transparent");
    material->setMainTexture(texture);
    return material;
}

}  // namespace korvel
