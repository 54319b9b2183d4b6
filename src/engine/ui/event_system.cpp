/*
 * Turns each frame's touches into calls on the handlers of UI nodes. The serving system hooks
 * process into the input phase; process raycasts every touch it tracks, stores the hit in that
 * finger's entry of pointers_ and hands the entry to press, move or release. Press fixes the nodes
 * that later events go to, while the hovered node follows the finger and at release decides
 * whether a click is sent. Handlers are found by climbing from the node that was hit, so a press
 * on a label reaches the button around it. An entry lives from a Began touch until its release.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_handlers.h"

namespace korvel {

namespace {

bool live(const Component& c) {
    if (!c.alive() || !c.enabled() || !c.node().activeInHierarchy())
        return false;
    const auto* b = dynamic_cast<const Behaviour*>(&c);
    return !b || b->isActiveAndEnabled();
}

template <class Handler>
std::vector<Ref<Component>> handlersOn(const Node& node) {
    std::vector<Ref<Component>> out;
    for (const auto& c : node.components()) {
        if (dynamic_cast<Handler*>(c.get()) && live(*c))
            out.emplace_back(c.get());
    }
    return out;
}

// The nearest node at or above `from` with a live handler of that kind.
template <class Handler>
Node* handlerNode(Node* from) {
    for (Node* n = from; n; n = n->parent()) {
        if (!handlersOn<Handler>(*n).empty())
            return n;
    }
    return nullptr;
}

// Sends one event to every live handler of the node, re-checking each before its call since an
// earlier handler may have switched it off.
template <class Handler, class Call>
void send(Node* node, Call call) {
    if (!node || !node->alive())
        return;
    for (const Ref<Component>& c : handlersOn<Handler>(*node)) {
        if (c && live(*c))
            call(*dynamic_cast<Handler*>(c.get()));
    }
}

struct Ordered {
    UIRaycastResult result;
    bool overlay = false;
    int sortingOrder = 0;
    float canvasDistance = 0.0f;
    std::size_t canvasOrder = 0;
    std::size_t order = 0;
};

}  // namespace

EventSystem* EventSystem::current(World& world) {
    return world.service<EventSystem>();
}

void EventSystem::onEnable() {
    if (EventSystem* other = current(world()); other && other != this) {
        log::warning("EventSystem on '" + node().name() +
                     "' stays idle: the world already has one");
        return;
    }
    serve();
}

// Both hooks capture this, so onDisable has to take them down before the system goes away.
void EventSystem::serve() {
    world().setService<EventSystem>(this);
    frameHook_ = world().onPhase(FramePhase::Input, [this] { process(); });
    world().input().setPointerOverUIHook([this](int id) { return isPointerOverUI(id); });
}

void EventSystem::onDisable() {
    if (current(world()) != this)
        return;
    frameHook_.reset();
    world().input().setPointerOverUIHook(nullptr);
    // The slot is emptied before the releases and the deselection, so an InputField that ends its
    // edit during them finds no current system and does not call back into this one.
    world().setService<EventSystem>(nullptr);
    for (auto& [id, data] : pointers_)
        release(data, true);
    pointers_.clear();
    setSelected(nullptr);
    // Runs last, when this system's pointers and selection are already cleared. The first active
    // system found takes over and the search ends, which keeps a single one serving.
    for (EventSystem* other : world().sceneRoot().getComponentsInChildren<EventSystem>()) {
        if (other != this && other->isActiveAndEnabled()) {
            other->serve();
            break;
        }
    }
}

std::vector<UIRaycastResult> EventSystem::raycastAll(Vector2 screenPoint) const {
    std::vector<Ordered> hits;
    const std::vector<Graphic*> graphics = world().sceneRoot().getComponentsInChildren<Graphic>();
    std::vector<const Canvas*> roots;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        Graphic* g = graphics[i];
        if (!g->raycast(screenPoint))
            continue;
        Canvas* root = g->canvas()->rootCanvas();
        Ordered o;
        o.result = {g, &g->node(), root};
        o.overlay = root->renderMode == CanvasRenderMode::ScreenSpaceOverlay;
        o.sortingOrder = root->sortingOrder;
        auto known = std::find(roots.begin(), roots.end(), root);
        o.canvasOrder = static_cast<std::size_t>(known - roots.begin());
        if (known == roots.end())
            roots.push_back(root);
        // Overlay canvases have no camera and keep distance 0, so the distance comparison does not
        // separate two of them.
        if (const Camera* camera = root->eventCamera())
            o.canvasDistance =
                Vector3::Distance(camera->transform().position(), root->transform().position());
        o.order = i;
        hits.push_back(o);
    }
    // An overlay of sorting order 0 comes before a world-space canvas of order 5, because sorting
    // orders are compared only between canvases of the same kind.
    std::stable_sort(hits.begin(), hits.end(), [](const Ordered& a, const Ordered& b) {
        if (a.overlay != b.overlay)
            return a.overlay;
        if (a.sortingOrder != b.sortingOrder)
            return a.sortingOrder > b.sortingOrder;
        if (a.canvasDistance != b.canvasDistance)
            return a.canvasDistance < b.canvasDistance;
        if (a.canvasOrder != b.canvasOrder)
            return a.canvasOrder > b.canvasOrder;
        return a.order > b.order;
    });
    std::vector<UIRaycastResult> out;
    out.reserve(hits.size());
    for (const Ordered& o : hits)
        out.push_back(o.result);
    return out;
}

bool EventSystem::isPointerOverUI(Vector2 screenPoint) const {
    return !raycastAll(screenPoint).empty();
}

bool EventSystem::isPointerOverUI(int pointerId) const {
    const Input& input = world().input();
    // The mouse is looked up by its position, not among the touches, so it counts as over the UI
    // while merely hovering.
    if (pointerId == Input::kMousePointerId)
        return input.mousePresent() && isPointerOverUI(input.mousePosition());
    for (const Touch& t : input.touches()) {
        if (t.fingerId == pointerId)
            return isPointerOverUI(t.position);
    }
    return false;
}

void EventSystem::setSelected(Node* node) {
    Node* previous = selected_.get();
    if (previous == node)
        return;
    // Stored before either handler runs: an InputField reacting to onDeselect or onSelect compares
    // selected() with its own node, and on seeing the old value it would call setSelected again.
    selected_ = node;
    send<SelectHandler>(previous, [](SelectHandler& h) { h.onDeselect(); });
    send<SelectHandler>(node, [](SelectHandler& h) { h.onSelect(); });
}

void EventSystem::process() {
    const std::vector<Touch> touches = world().input().touches();
    for (const Touch& t : touches) {
        const bool began = t.phase == TouchPhase::Began;
        // A finger without an entry counts only from its Began. One already down when this system
        // starts serving is ignored until it is lifted and pressed again.
        if (!began && !pointers_.contains(t.fingerId))
            continue;
        PointerEventData& data = pointers_[t.fingerId];
        data.pointerId = t.fingerId;
        data.position = t.position;
        data.delta = t.deltaPosition;
        data.clickCount = t.tapCount;
        const auto hits = raycastAll(t.position);
        data.hovered = hits.empty() ? nullptr : hits.front().node;
        if (began) {
            data.pressPosition = t.position;
            data.pressedOn = data.hovered;
            data.pressEventCamera = hits.empty() ? nullptr : hits.front().rootCanvas->eventCamera();
            press(data);
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            release(data, t.phase == TouchPhase::Canceled);
            pointers_.erase(t.fingerId);
        } else {
            move(data);
        }
    }
    // Fingers the input dropped without an end (focus lost) end here.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        const int id = it->first;
        const bool gone = std::none_of(touches.begin(), touches.end(),
                                       [id](const Touch& t) { return t.fingerId == id; });
        if (!gone) {
            ++it;
            continue;
        }
        release(it->second, true);
        it = pointers_.erase(it);
    }
}

void EventSystem::press(PointerEventData& data) {
    Node* target = data.pressedOn.get();
    data.dragging = false;
    data.pointerPress = nullptr;
    data.pointerDrag = nullptr;
    Node* down = handlerNode<PointerDownHandler>(target);
    send<PointerDownHandler>(down, [&](PointerDownHandler& h) { h.onPointerDown(data); });
    // A node that took the pointer down keeps the press. Without one, the nearest click handler
    // gets it, so a control that handles only clicks still receives them.
    data.pointerPress = down ? down : handlerNode<PointerClickHandler>(target);
    data.pointerDrag = handlerNode<DragHandler>(target);
    // For a press beside the UI the target is null, no handler node is found, and the selection is
    // cleared.
    setSelected(handlerNode<SelectHandler>(target));
}

void EventSystem::move(PointerEventData& data) {
    Node* drag = data.pointerDrag.get();
    if (!drag)
        return;
    if (!data.dragging) {
        // With a threshold of 10, a pointer 9 pixels from its press point sends nothing yet, and
        // one at exactly 10 starts the drag. After that the distance is no longer tested, so
        // moving back does not end the drag.
        if (Vector2::Distance(data.position, data.pressPosition) < pixelDragThreshold)
            return;
        data.dragging = true;
        send<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.onBeginDrag(data); });
        // A drag takes the press away from anything else: no click follows it.
        if (Node* pressed = data.pointerPress.get(); pressed && pressed != drag) {
            send<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.onPointerUp(data); });
            data.pointerPress = nullptr;
        }
    }
    // Once away from the press point, a pointer held still keeps sending onDrag each frame.
    if (data.delta != Vector2::zero() || data.position != data.pressPosition)
        send<DragHandler>(drag, [&](DragHandler& h) { h.onDrag(data); });
}

void EventSystem::release(PointerEventData& data, bool canceled) {
    Node* pressed = data.pointerPress.get();
    send<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.onPointerUp(data); });
    // The click handler nearest to the node now under the pointer must be on the pressed node.
    // Pressing a button's label and letting go over its background still clicks, as both lead up
    // to the button; letting go elsewhere does not.
    if (pressed && !canceled && !data.dragging &&
        handlerNode<PointerClickHandler>(data.hovered.get()) == pressed)
        send<PointerClickHandler>(pressed, [&](PointerClickHandler& h) { h.onPointerClick(data); });
    if (data.dragging) {
        send<EndDragHandler>(data.pointerDrag.get(), [&](EndDragHandler& h) { h.onEndDrag(data); });
    }
    data.dragging = false;
    data.pointerPress = nullptr;
    data.pointerDrag = nullptr;
}

}  // namespace korvel
