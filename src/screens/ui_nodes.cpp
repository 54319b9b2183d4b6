/*
 * Builds the common pieces of the shell's screens as nodes with their components. Everything below
 * the canvas is placed through rect, which label, button and panel call before adding their
 * graphics; a button is itself an image with a label child. Each function returns a reference to
 * the node or component it set up, so the caller can go on adjusting it.
 */
#include "screens/ui_nodes.h"

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"

namespace korvel {

// Each call creates a new event system and canvas, so call it once per screen.
Node& screenCanvas(World& world) {
    world.createNode("EventSystem").addComponent<EventSystem>();
    Node& canvasNode = world.createNode("Canvas");
    canvasNode.addComponent<RectTransform>();
    auto& canvas = canvasNode.addComponent<Canvas>();
    canvas.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas.referenceResolution = {1080, 1920};
    canvas.matchWidthOrHeight = 0.5f;
    return canvasNode;
}

RectTransform& rect(Node& node, Vector2 anchorMin, Vector2 anchorMax, Vector2 position,
                    Vector2 size) {
    auto* r = node.getComponent<RectTransform>();
    if (!r)
        r = &node.addComponent<RectTransform>();
    r->setAnchors(anchorMin, anchorMax);
    // For example, anchors {0, 0.3} and {1, 0.85} give the pivot {0.5, 0.575}.
    r->setPivot({(anchorMin.x + anchorMax.x) * 0.5f, (anchorMin.y + anchorMax.y) * 0.5f});
    r->setSizeDelta(size);
    r->setAnchoredPosition(position);
    return *r;
}

Label& label(Node& parent, std::string name, std::string text, float size) {
    Node& node = parent.createChild(std::move(name));
    rect(node, {0, 0}, {1, 1}, {0, 0}, {-16, -8});
    auto& l = node.addComponent<Label>();
    l.setText(std::move(text));
    l.fontSize = size;
    l.alignment = TextAnchor::MiddleCenter;
    l.color = Color::white();
    // Presses then reach the button's image underneath instead of stopping at its text.
    l.raycastTarget = false;
    return l;
}

Button& button(Node& parent, std::string name, std::string text, Vector2 anchor, Vector2 position,
               Vector2 size) {
    Node& node = parent.createChild(std::move(name));
    rect(node, anchor, anchor, position, size);
    auto& image = node.addComponent<Image>();
    image.color = kButtonColour;
    auto& b = node.addComponent<Button>();
    b.targetGraphic = image;
    label(node, "Text", std::move(text), 34);
    return b;
}

Node& panel(Node& parent, std::string name, Vector2 size) {
    Node& node = parent.createChild(std::move(name));
    rect(node, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
    node.addComponent<Image>().color = kPanelColour;
    return node;
}

}  // namespace korvel
