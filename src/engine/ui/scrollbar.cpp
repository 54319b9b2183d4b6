/*
 * Converts between a pointer position along the bar and a value from 0 to 1. Presses and drags
 * both go through moveTo, which works out the value and hands it to setValue; set then clamps,
 * snaps, redraws the handle and notifies last. A drag relies on onBeginDrag having stored in grab_
 * the point where the handle is held.
 */
#include "engine/ui/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/track.h"

namespace korvel {

void Scrollbar::setValue(float value) {
    set(value, true);
}

void Scrollbar::setValueWithoutNotify(float value) {
    set(value, false);
}

void Scrollbar::set(float value, bool notify) {
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    // With 5 steps the stops lie 0.25 apart: 0.6 becomes round(2.4) / 4 = 0.5.
    if (numberOfSteps > 1)
        value = std::round(value * static_cast<float>(numberOfSteps - 1)) /
                static_cast<float>(numberOfSteps - 1);
    const bool changed = value != value_;
    value_ = value;
    updateVisuals();
    if (notify && changed)
        onValueChanged.invoke(value_);
}

void Scrollbar::setSize(float size) {
    if (!std::isfinite(size))
        return;
    size_ = std::clamp(size, 0.0f, 1.0f);
    updateVisuals();
}

void Scrollbar::onPointerDown(PointerEventData& data) {
    Selectable::onPointerDown(data);
    // A press off the handle brings the handle's centre under the pointer.
    moveTo(data, size_ / 2.0f);
}

void Scrollbar::onBeginDrag(PointerEventData& data) {
    const RectTransform* own = node().getComponent<RectTransform>();
    if (!own)
        return;
    const int axis = track::axisOf(direction);
    const auto at = track::fractionAt(*own, data.pressPosition, data.pressEventCamera, axis,
                                      track::reversed(direction));
    const float handleStart = value_ * (1.0f - size_);
    // With size 0.2 and no steps, a press at 0.95 has already put the handle at 0.8, so the grab
    // is 0.15 rather than half the size.
    grab_ = at ? std::clamp(*at - handleStart, 0.0f, size_) : size_ / 2.0f;
}

void Scrollbar::onDrag(PointerEventData& data) {
    moveTo(data, grab_);
}

void Scrollbar::moveTo(const PointerEventData& data, float grabOffset) {
    if (!isInteractable())
        return;
    const RectTransform* own = node().getComponent<RectTransform>();
    if (!own)
        return;
    const auto at = track::fractionAt(*own, data.position, data.pressEventCamera,
                                      track::axisOf(direction), track::reversed(direction));
    if (!at)
        return;
    // The handle's start travels only over the length it leaves free: with size 0.2, centring it
    // on 0.7 gives (0.7 - 0.1) / 0.8 = 0.75. A handle that fills the bar cannot move, so its value
    // is 0.
    const float free = 1.0f - size_;
    setValue(free > 0.0f ? (*at - grabOffset) / free : 0.0f);
}

void Scrollbar::updateVisuals() const {
    if (RectTransform* handle = handleRect.get()) {
        const float start = value_ * (1.0f - size_);
        track::fill(*handle, track::axisOf(direction), track::reversed(direction), start,
                    start + size_);
    }
}

}  // namespace korvel
