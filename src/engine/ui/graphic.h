#pragma once

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace korvel {

class Camera;
class Canvas;
class RectTransform;

// Something a canvas draws in its node's rectangle: an image, a raw image, a label. With
// `raycastTarget` the pointer can hit it, which is how the UI takes presses away from the scene.
class Graphic : public Component {
  public:
    Graphic() = default;
    Graphic(const Graphic& other) = default;

    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The nearest canvas at or above the node; null when the graphic is outside any canvas.
    Canvas* canvas() const;
    // Colour alpha times the alpha of the canvas groups above.
    float effectiveAlpha() const;

    // Whether the pointer at `screenPoint` hits this graphic: it must be drawn (enabled, active,
    // in an enabled canvas), be a raycast target under groups that block raycasts, and the point
    // must fall inside its rectangle and inside the rectangle of every mask above it.
    bool raycast(Vector2 screenPoint) const;
};

}  // namespace korvel
