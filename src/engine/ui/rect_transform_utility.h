#pragma once

#include <optional>

#include "engine/math/vector.h"

namespace korvel {

class Camera;
class RectTransform;

// Screen points (pixels from the bottom left) against UI rectangles. `camera` is the camera the
// rectangle's canvas is seen through, null for a screen-space overlay canvas, whose world space
// is the screen itself.
namespace rect_transform_utility {

// The point of the rectangle's plane under the screen point, in the rectangle's local space
// (origin at the pivot); nothing when the plane is seen edge-on or the node is scaled to nothing.
std::optional<Vector2> screenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint,
                                               const Camera* camera);
// Whether the screen point falls inside the rectangle; never for a rectangle of zero size.
bool rectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                  const Camera* camera);

}  // namespace rect_transform_utility

}  // namespace korvel
