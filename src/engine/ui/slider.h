#pragma once

#include "engine/scene/object.h"
#include "engine/ui/action_list.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace korvel {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between `minValue` and `maxValue` that the user sets by pressing or dragging along the
// slider's rectangle. `fillRect` is stretched up to the value and `handleRect` placed at it.
class Slider : public Cloneable<Slider, Selectable>, public DragHandler {
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    ActionListOf<float> onValueChanged;

    // Clamped to the current range (and rounded with `wholeNumbers`).
    float value() const;
    // Notifies `onValueChanged` when the value changes.
    void setValue(float value);
    void setValueWithoutNotify(float value);
    // The value as a fraction 0..1 of the range (0 for an empty range).
    float normalizedValue() const;
    void setNormalizedValue(float fraction);

    void onPointerDown(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;

  private:
    float clampValue(float value) const;
    void set(float value, bool notify);
    void setFromPointer(const PointerEventData& data);
    void updateVisuals() const;

    float value_ = 0.0f;
};

}  // namespace korvel
