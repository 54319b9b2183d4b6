#include "content/namecard_layout.h"

#include <algorithm>
#include <cmath>

namespace korvel {

std::optional<NamecardLayout> namecardLayout(float width, float height) {
    const float ratio = width / height;
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite(ratio) || ratio <= 0.0f)
        return std::nullopt;
    NamecardLayout layout;
    if (ratio < 1.0f)
        layout.parentScale = 32.0f / ratio;
    const float sizeX = std::min(ratio, 1.0f);
    const float sizeY = ratio > 1.0f ? 1.0f / ratio : 1.0f;
    layout.position = {sizeX * 0.5f, -sizeY * 0.5f};
    layout.size = {sizeX, sizeY};
    return layout;
}

}  // namespace korvel
