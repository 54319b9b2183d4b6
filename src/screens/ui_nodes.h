#pragma once

#include <string>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

class World;

// The colours of the screens' panels and buttons.
inline constexpr Color kPanelColour{0.07f, 0.09f, 0.13f, 0.85f};
inline constexpr Color kButtonColour{0.93f, 0.36f, 0.18f, 1.0f};

// The screens' event system and their screen-space canvas "Canvas", laid out for a 1080 x 1920
// reference screen.
Node& screenCanvas(World& world);
// Lays the node's rectangle out (adding one if needed), pivot at the anchors' middle.
RectTransform& rect(Node& node, Vector2 anchorMin, Vector2 anchorMax, Vector2 position,
                    Vector2 size);
// A centred white text filling its parent, that lets presses through.
Label& label(Node& parent, std::string name, std::string text, float size);
// A button of the screens' colour with its text, placed at one anchor.
Button& button(Node& parent, std::string name, std::string text, Vector2 anchor, Vector2 position,
               Vector2 size);
// A dark centred panel.
Node& panel(Node& parent, std::string name, Vector2 size);

}  // namespace korvel
