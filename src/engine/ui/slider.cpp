/*
 * Keeps a number within a range and maps it to and from a fraction of the slider's rectangle.
 * Pointer input becomes a fraction, then a value through setNormalizedValue, and ends in set,
 * which stores, redraws and only then notifies, so listeners find the fill and handle up to date.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/track.h"

namespace korvel {

float Slider::clampValue(float value) const {
    // std::clamp needs its bounds in order, so sorting them lets a range run backwards. NaN and
    // infinities fall to the lower bound.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    if (!std::isfinite(value))
        return lo;
    value = std::clamp(value, lo, hi);
    return wholeNumbers ? std::round(value) : value;
}

float Slider::value() const {
    return clampValue(value_);
}

void Slider::setValue(float value) {
    set(value, true);
}

void Slider::setValueWithoutNotify(float value) {
    set(value, false);
}

void Slider::set(float value, bool notify) {
    // Read through value(), so the old number is clamped to the current range before it is
    // compared with the new one.
    const float before = this->value();
    value_ = clampValue(value);
    updateVisuals();
    if (notify && value_ != before)
        onValueChanged.invoke(value_);
}

float Slider::normalizedValue() const {
    const float range = maxValue - minValue;
    if (!(std::fabs(range) > 0.0f) || !std::isfinite(range))
        return 0.0f;
    // The signed range also serves a reversed slider: from 10 to 0, a value of 2.5 gives -7.5 /
    // -10 = 0.75.
    return std::clamp((value() - minValue) / range, 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float fraction) {
    if (std::isfinite(fraction))
        setValue(minValue + (maxValue - minValue) * std::clamp(fraction, 0.0f, 1.0f));
}

void Slider::onPointerDown(PointerEventData& data) {
    Selectable::onPointerDown(data);
    setFromPointer(data);
}

void Slider::onDrag(PointerEventData& data) {
    setFromPointer(data);
}

void Slider::setFromPointer(const PointerEventData& data) {
    if (!isInteractable())
        return;
    const RectTransform* own = node().getComponent<RectTransform>();
    if (!own)
        return;
    if (const auto fraction =
            track::fractionAt(*own, data.position, data.pressEventCamera, track::axisOf(direction),
                              track::reversed(direction)))
        setNormalizedValue(*fraction);
}

void Slider::updateVisuals() const {
    const float t = normalizedValue();
    const int axis = track::axisOf(direction);
    const bool reverse = track::reversed(direction);
    if (RectTransform* fill = fillRect.get())
        track::fill(*fill, axis, reverse, 0.0f, t);
    if (RectTransform* handle = handleRect.get())
        track::fill(*handle, axis, reverse, t, t);
}

}  // namespace korvel
