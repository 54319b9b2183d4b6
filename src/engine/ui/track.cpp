/*
 * Converts between screen points, fractions in 0 to 1 and anchors along one axis of a rectangle,
 * for sliders and scroll bars alike. axisOf and reversed reduce a direction to the axis and flip
 * that fractionAt and fill take. fractionAt reads a fraction from a pointer position, and fill
 * writes a span into a part's anchors.
 */
#include "engine/ui/track.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"

namespace korvel::track {

int axisOf(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1;
}
int axisOf(ScrollbarDirection d) {
    return d == ScrollbarDirection::LeftToRight || d == ScrollbarDirection::RightToLeft ? 0 : 1;
}
bool reversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}
bool reversed(ScrollbarDirection d) {
    return d == ScrollbarDirection::RightToLeft || d == ScrollbarDirection::TopToBottom;
}

std::optional<float> fractionAt(const RectTransform& rect, Vector2 screenPoint,
                                const Camera* camera, int axis, bool reverse) {
    const auto local = rect_transform_utility::screenPointToLocalPoint(rect, screenPoint, camera);
    if (!local)
        return std::nullopt;
    const Rect r = rect.rect();
    const float start = axis == 0 ? r.x : r.y;
    const float length = axis == 0 ? r.width : r.height;
    // Written as a negation so that a NaN length is rejected too, before the division below.
    if (!(length > 0.0f))
        return std::nullopt;
    const float along = axis == 0 ? local->x : local->y;
    const float t = std::clamp((along - start) / length, 0.0f, 1.0f);
    return reverse ? 1.0f - t : t;
}

void fill(RectTransform& part, int axis, bool reverse, float from, float to) {
    Vector2 min = part.anchorMin();
    Vector2 max = part.anchorMax();
    // Mirroring also swaps the ends, so lo stays below hi: a span of 0.2 to 0.5 becomes 0.5 to 0.8
    // when reversed.
    const float lo = reverse ? 1.0f - to : from;
    const float hi = reverse ? 1.0f - from : to;
    (axis == 0 ? min.x : min.y) = lo;
    (axis == 0 ? max.x : max.y) = hi;
    if (min != part.anchorMin() || max != part.anchorMax())
        part.setAnchors(min, max);
}

}  // namespace korvel::track
