#pragma once

#include <map>
#include <vector>

#include "engine/core/event.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "engine/ui/pointer_event_data.h"

namespace korvel {

class Canvas;
class Graphic;
class Node;
class World;

// A UI element under a screen point.
struct UIRaycastResult {
    Graphic* graphic = nullptr;
    Node* node = nullptr;
    Canvas* rootCanvas = nullptr;
};

// Routes the world's touches (the mouse included, as a touch) to the UI: at the start of every
// frame, right after the input is taken, each pointer's press, moves and release go to the
// topmost raycast-target element under it, as pointer down, up and click, and as begin-drag,
// drag and end-drag once it moved farther than `pixelDragThreshold`. A press also selects the
// nearest selectable above the element pressed on. The system answers the world input's
// "is this pointer over the UI" question while it is enabled.
//
// One system serves a world: the first one enabled. Others wait; when the serving one goes away
// (a scene replaced by another that brings its own), a waiting one takes over.
class EventSystem : public Behaviour {
  public:
    float pixelDragThreshold = 10.0f;

    // The system serving the world, or null.
    static EventSystem* current(World& world);

    // The UI elements under the point, topmost first: overlay canvases above world-space ones,
    // then higher sorting orders, then nearer world-space canvases, then later in the tree.
    std::vector<UIRaycastResult> raycastAll(Vector2 screenPoint) const;
    bool isPointerOverUI(Vector2 screenPoint) const;
    bool isPointerOverUI(int pointerId) const;

    Node* selected() const { return selected_.get(); }
    // Deselects the previous node and selects this one (null: none).
    void setSelected(Node* node);

    void onEnable() override;
    void onDisable() override;

  private:
    void serve();
    void process();
    void press(PointerEventData& data);
    void move(PointerEventData& data);
    void release(PointerEventData& data, bool canceled);

    std::map<int, PointerEventData> pointers_;
    Ref<Node> selected_;
    Subscription frameHook_;
};

}  // namespace korvel
