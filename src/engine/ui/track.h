#pragma once

#include <optional>

#include "engine/math/vector.h"

namespace korvel {

class Camera;
class RectTransform;
enum class SliderDirection;
enum class ScrollbarDirection;

// What sliders and scroll bars share: a value along one axis of a rectangle.
namespace track {

// 0 horizontal, 1 vertical.
int axisOf(SliderDirection direction);
int axisOf(ScrollbarDirection direction);
bool reversed(SliderDirection direction);
bool reversed(ScrollbarDirection direction);

// Where the screen point falls along the axis of the rectangle, 0 at its start and 1 at its end,
// clamped; nothing when the rectangle has no length or cannot be seen.
std::optional<float> fractionAt(const RectTransform& rect, Vector2 screenPoint,
                                const Camera* camera, int axis, bool reverse);

// Sets the anchors of `part` along the axis to span [from, to] of its parent.
void fill(RectTransform& part, int axis, bool reverse, float from, float to);

}  // namespace track

}  // namespace korvel
