#pragma once

#include <array>
#include <cstdint>

#include "engine/math/rect.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace korvel {

// The layout rectangle of a UI element, relative to the rectangle of its parent node.
//
// The anchors (fractions 0..1 of the parent's rectangle) give a reference point or, when min and
// max differ, a stretched area; `sizeDelta` is the size beyond what the anchors span; the pivot
// (fractions of the own rectangle) is the point that `anchoredPosition` places, as an offset
// from the anchors. The rectangle drives the x and y of its node's local position: any change
// here is applied at once to this node and to the rectangles below it. A move made through the
// node's Transform (a tween, `setPosition`) is kept and shows as a change of `anchoredPosition`;
// moving the node under another parent keeps it where it is.
class RectTransform : public Cloneable<RectTransform> {
  public:
    enum class Axis { Horizontal, Vertical };

    RectTransform() = default;
    RectTransform(const RectTransform& other);

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const;
    void setAnchorMin(Vector2 value);
    void setAnchorMax(Vector2 value);
    void setAnchors(Vector2 min, Vector2 max);
    // Keeps the anchored position, so the rectangle moves around its new pivot.
    void setPivot(Vector2 value);
    void setSizeDelta(Vector2 value);
    void setAnchoredPosition(Vector2 value);

    // Lower-left and upper-right corners relative to the anchors' corners.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void setOffsetMin(Vector2 value);
    void setOffsetMax(Vector2 value);

    // Makes the rectangle `size` long along the axis without touching the anchors.
    void setSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in the node's local space: its origin is the pivot.
    Rect rect() const;
    Vector2 size() const { return rect().size(); }
    // Bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> localCorners() const;
    std::array<Vector3, 4> worldCorners() const;

    // The rectangle of the parent node, or null when the parent has none.
    RectTransform* parentRect() const;

    // Brings the local positions of this node and of the rectangles below it in line with the
    // layout, after changes the rectangle could not see (a node moved under another parent).
    void refresh();
    // Applies pending Transform moves and the layout along the chain of parents up to this one,
    // so that the node's world matrix is current.
    void syncChain() const;

  private:
    // Where the anchors put the pivot in the parent's local space, before the offset.
    Vector2 anchorReference() const;
    Vector2 parentSize() const;
    void pull() const;
    void push() const;
    void changed();
    static void refreshBelow(const Node& node);
    std::uint64_t parentId() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    mutable Vector2 anchoredPosition_;
    // What the rectangle last wrote into the Transform, to tell moves made by others apart.
    mutable Vector2 appliedLocal_;
    mutable std::uint64_t appliedParent_ = 0;
    mutable bool applied_ = false;
};

}  // namespace korvel
