/*
 * Builds small UI trees for layout tests. A RectLayout value is copied onto a new RectTransform,
 * and OverlayScene supplies the world and the canvas that rectangles hang under when the caller
 * names no other parent. Nodes are created under their parent first and given their rectangle
 * afterwards.
 */
#pragma once

#include <string>

#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "support/test_world.h"

namespace korvel::testing {

struct RectLayout {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 position;
    Vector2 size{100.0f, 100.0f};
};

inline RectTransform& addRect(Node& node, const RectLayout& layout) {
    auto& rt = node.addComponent<RectTransform>();
    rt.setAnchors(layout.anchorMin, layout.anchorMax);
    rt.setPivot(layout.pivot);
    rt.setSizeDelta(layout.size);
    rt.setAnchoredPosition(layout.position);
    return rt;
}

inline Node& addRectNode(World& world, Node& parent, const std::string& name,
                         const RectLayout& layout) {
    Node& node = world.createNode(name, &parent);
    addRect(node, layout);
    return node;
}

// The node must already carry a RectTransform, since the result of the lookup is dereferenced
// unchecked.
inline RectTransform& rectOf(Node& node) {
    return *node.getComponent<RectTransform>();
}

// A world with an 800 x 600 screen and a screen-space overlay canvas at scale 1.
struct OverlayScene {
    TestWorld w;
    Node* canvasNode = nullptr;
    Canvas* canvas = nullptr;

    OverlayScene() {
        w->screen().setSize(800, 600);
        canvasNode = &w->createNode("Canvas");
        canvasNode->addComponent<RectTransform>();
        canvas = &canvasNode->addComponent<Canvas>();
    }
    Node& add(const std::string& name, const RectLayout& layout, Node* parent = nullptr) {
        return addRectNode(w.world(), parent ? *parent : *canvasNode, name, layout);
    }
};

// Anchored at the bottom left of its parent, so that positions read as screen pixels.
inline RectLayout pixels(float x, float y, float width, float height) {
    // With both anchors and the pivot at (0, 0), pixels(10, 20, 100, 50) spans x 10 to 110 and y
    // 20 to 70 from the parent's bottom left corner.
    return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {width, height}};
}

}  // namespace korvel::testing
