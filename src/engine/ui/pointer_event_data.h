#pragma once

#include "engine/math/vector.h"
#include "engine/scene/object.h"

namespace korvel {

class Camera;
class Node;

// One pointer (a finger, or the mouse seen as one) as the UI event system follows it from press
// to release. Positions are screen pixels from the bottom left.
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;
    // Movement since the previous frame.
    Vector2 delta;
    Vector2 pressPosition;
    // 1 for a single tap, 2 for a double tap...
    int clickCount = 1;
    // The topmost UI node under the pointer now, and the one it was pressed on.
    Ref<Node> hovered;
    Ref<Node> pressedOn;
    // The node that received the press (the pointer-down or click handler) and the one being
    // dragged, if any.
    Ref<Node> pointerPress;
    Ref<Node> pointerDrag;
    bool dragging = false;
    // The camera of the canvas pressed on; null for an overlay canvas.
    const Camera* pressEventCamera = nullptr;
};

}  // namespace korvel
