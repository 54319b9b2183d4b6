#pragma once

#include "engine/scene/object.h"
#include "engine/ui/action_list.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace korvel {

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A handle of length `size` (a fraction of the bar) that slides along the bar; `value` 0..1 is
// its position. A press on the bar moves the handle there; dragging moves it with the pointer.
// For a vertical bar going up, 1 is the top.
class Scrollbar : public Cloneable<Scrollbar, Selectable>,
                  public BeginDragHandler,
                  public DragHandler {
  public:
    ScrollbarDirection direction = ScrollbarDirection::BottomToTop;
    Ref<RectTransform> handleRect;
    // Values snap to this many steps when above 1.
    int numberOfSteps = 0;
    ActionListOf<float> onValueChanged;

    float value() const { return value_; }
    void setValue(float value);
    void setValueWithoutNotify(float value);
    float size() const { return size_; }
    void setSize(float size);

    void onPointerDown(PointerEventData& data) override;
    void onBeginDrag(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;

  private:
    void set(float value, bool notify);
    void moveTo(const PointerEventData& data, float grabOffset);
    void updateVisuals() const;

    float value_ = 0.0f;
    float size_ = 0.2f;
    // Where along the handle it was grabbed, as a fraction of the bar.
    float grab_ = 0.0f;
};

}  // namespace korvel
