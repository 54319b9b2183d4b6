#pragma once

#include "engine/math/rect.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "engine/ui/action_list.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

class Scrollbar;

enum class ScrollMovement {
    // The content goes wherever it is dragged.
    Unrestricted,
    // The content cannot be dragged past its edges: a larger content always covers the viewport,
    // a smaller one stays inside it.
    Clamped,
};

// A viewport through which the user drags a larger `content`. Normalised positions are 0..1
// along each axis: 0 shows the content's left or bottom edge, 1 its right or top edge. Linked
// scroll bars follow the content and move it.
class ScrollRect : public Cloneable<ScrollRect, Behaviour>,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler {
  public:
    ScrollRect() = default;
    ScrollRect(const ScrollRect& other);

    Ref<RectTransform> content;
    // The visible area; the scroll view's own rectangle when null.
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    ScrollMovement movementType = ScrollMovement::Clamped;
    ActionListOf<Vector2> onValueChanged;

    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float value);
    void setVerticalNormalizedPosition(float value);

    Scrollbar* horizontalScrollbar() const { return horizontalScrollbar_.get(); }
    Scrollbar* verticalScrollbar() const { return verticalScrollbar_.get(); }
    void setHorizontalScrollbar(Scrollbar* scrollbar);
    void setVerticalScrollbar(Scrollbar* scrollbar);

    // The content's bounds and the viewport, both in the viewport's local space.
    Rect contentBounds() const;
    Rect viewBounds() const;

    void onBeginDrag(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void onEndDrag(PointerEventData& data) override;
    void lateUpdate() override;
    // A drag cut by disabling the view (a pinch taking over) does not resume; a new one must start.
    void onDisable() override { dragging_ = false; }

  private:
    RectTransform* view() const;
    void setAxis(int axis, float value);
    void moveContent(Vector2 anchoredPosition);
    void clampContent();
    void changed(Vector2 before);
    void syncScrollbars();
    void bind(Scrollbar* scrollbar, int axis);

    Ref<Scrollbar> horizontalScrollbar_;
    Ref<Scrollbar> verticalScrollbar_;
    bool dragging_ = false;
    Vector2 pointerStart_;
    Vector2 contentStart_;
    bool updatingScrollbars_ = false;
};

}  // namespace korvel
