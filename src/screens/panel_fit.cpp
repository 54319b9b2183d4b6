/*
 * Rescales the panel on enabling and again on every late update, so it follows its parent's size.
 */
#include "screens/panel_fit.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

void PanelFit::apply() {
    const auto* own = node().getComponent<RectTransform>();
    if (!own)
        return;
    const Vector2 size = own->size();
    const Transform* parent = transform().parent();
    const auto* around = parent ? parent->node().getComponent<RectTransform>() : nullptr;
    if (!around)
        return;
    const Vector2 room = around->size() - Vector2{2 * margin, 2 * margin};
    if (!(size.x > 0.0f && size.y > 0.0f && room.x > 0.0f && room.y > 0.0f))
        return;
    // A 1000 by 1600 panel in a 1920 by 1080 parent with margin 20 has 1880 by 1040 of room:
    // min(1, 1.88, 0.65) gives 0.65.
    const float scale = std::min({1.0f, room.x / size.x, room.y / size.y});
    if (std::isfinite(scale) && transform().localScale().x != scale)
        transform().setLocalScale({scale, scale, 1.0f});
}

}  // namespace korvel
