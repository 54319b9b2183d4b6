#pragma once

#include "engine/ui/pointer_event_data.h"

namespace korvel {

// Interfaces a component implements to receive pointer events. The event system sends each
// event to the nearest node, from the topmost UI element under the pointer upwards, that has a
// live component implementing it, and to every such component of that node.

class PointerDownHandler {
  public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(PointerEventData& data) = 0;
};

class PointerUpHandler {
  public:
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(PointerEventData& data) = 0;
};

// A press and a release on the same handler, without a drag in between.
class PointerClickHandler {
  public:
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(PointerEventData& data) = 0;
};

// The pointer moved farther than the drag threshold from where it was pressed.
class BeginDragHandler {
  public:
    virtual ~BeginDragHandler() = default;
    virtual void onBeginDrag(PointerEventData& data) = 0;
};

// What makes a node draggable: every move of the pointer after the drag began.
class DragHandler {
  public:
    virtual ~DragHandler() = default;
    virtual void onDrag(PointerEventData& data) = 0;
};

class EndDragHandler {
  public:
    virtual ~EndDragHandler() = default;
    virtual void onEndDrag(PointerEventData& data) = 0;
};

// The node became, or stopped being, the selected one (a press elsewhere deselects it).
class SelectHandler {
  public:
    virtual ~SelectHandler() = default;
    virtual void onSelect() = 0;
    virtual void onDeselect() = 0;
};

}  // namespace korvel
