/*
 * Works out a UI rectangle from anchors, pivot, size and offset, and writes the resulting x and y
 * into the node's Transform. rect() and anchorReference() are recomputed from the parent's
 * rectangle on each call. pull() takes in moves made on the Transform and push() writes the layout
 * back, with the applied fields as the record of the last write. The setters reject non-finite
 * input and run syncChain() while the old values still hold, then store and push; all but
 * setAnchoredPosition() also update the rectangles below.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "engine/ui/canvas.h"

namespace korvel {

namespace {

bool finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A NaN let in would spread to the rectangles below, and since NaN differs from itself push()
// would write the Transform on every call.
bool accept(Vector2 v, const RectTransform& rt, const char* what) {
    if (finite(v))
        return true;
    log::warning(std::string("RectTransform of '") + rt.node().name() + "': ignored a " + what +
                 " that is not a finite number");
    return false;
}

}  // namespace

// applied_ stays false in the copy, so its first pull() does not measure a move against a position
// written to another node.
RectTransform::RectTransform(const RectTransform& other)
    : Cloneable<RectTransform>(other),
      anchorMin_(other.anchorMin_),
      anchorMax_(other.anchorMax_),
      pivot_(other.pivot_),
      sizeDelta_(other.sizeDelta_),
      anchoredPosition_(other.anchoredPosition()) {}

std::uint64_t RectTransform::parentId() const {
    const Node* parent = node().parent();
    return parent ? parent->instanceId() : 0;
}

RectTransform* RectTransform::parentRect() const {
    const Node* parent = node().parent();
    return parent ? parent->getComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::parentSize() const {
    const RectTransform* parent = parentRect();
    return parent ? parent->rect().size() : Vector2::zero();
}

Rect RectTransform::rect() const {
    const RectTransform* parent = parentRect();
    if (!parent) {
        // A canvas sizes its own rectangle from the screen.
        if (Canvas* canvas = node().getComponent<Canvas>())
            canvas->applyScreenLayout();
    }
    // The size is the parent's size times the anchor span, plus sizeDelta_: a parent 400 wide with
    // anchors 0 and 1 and a sizeDelta_ of -20 gives 380, and a pivot of 0.5 then starts the
    // rectangle at x = -190. Without a parent rectangle only sizeDelta_ counts.
    const Vector2 size =
        Vector2::Scale(parent ? parent->rect().size() : Vector2::zero(), anchorMax_ - anchorMin_) +
        sizeDelta_;
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchorReference() const {
    const RectTransform* parent = parentRect();
    if (!parent)
        return Vector2::zero();
    const Rect p = parent->rect();
    // With anchors apart, the pivot picks the point between them: in a parent from -200 to 200,
    // anchors 0 and 1 with a pivot of 0.25 give -100. With equal anchors the pivot has no effect.
    const Vector2 lo = p.min() + Vector2::Scale(p.size(), anchorMin_);
    const Vector2 hi = p.min() + Vector2::Scale(p.size(), anchorMax_);
    return lo + Vector2::Scale(hi - lo, pivot_);
}

void RectTransform::pull() const {
    if (!applied_)
        return;
    const Vector2 local = transform().localPosition().xy();
    if (parentId() != appliedParent_) {
        // Under a new parent the recorded position belongs to another space, so the offset is
        // derived afresh from the current local position and the new anchors. Clearing applied_
        // keeps this from running again before the next push().
        anchoredPosition_ = local - anchorReference();
        applied_ = false;
    } else if (local != appliedLocal_) {
        anchoredPosition_ += local - appliedLocal_;
    }
}

void RectTransform::push() const {
    const Vector2 target = anchorReference() + anchoredPosition_;
    const Vector3 local = transform().localPosition();
    if (local.x != target.x || local.y != target.y)
        transform().setLocalPosition({target.x, target.y, local.z});
    appliedLocal_ = target;
    appliedParent_ = parentId();
    applied_ = true;
}

void RectTransform::syncChain() const {
    std::vector<const RectTransform*> chain{this};
    while (const RectTransform* parent = chain.back()->parentRect())
        chain.push_back(parent);
    if (Canvas* canvas = chain.back()->node().getComponent<Canvas>())
        canvas->applyScreenLayout();
    // Runs from the topmost rectangle down, because anchorReference() uses the parent's rectangle.
    // Each pull() comes before its push(), which would otherwise overwrite a move made on the
    // Transform.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->pull();
        (*it)->push();
    }
}

void RectTransform::refresh() {
    syncChain();
    changed();
}

void RectTransform::changed() {
    push();
    for (const auto& child : node().children())
        refreshBelow(*child);
}

void RectTransform::refreshBelow(const Node& node) {
    // Parents come first, so each rectangle sees its parent's final layout.
    for (RectTransform* rt : node.getComponents<RectTransform>()) {
        rt->pull();
        rt->push();
    }
    for (const auto& child : node.children())
        refreshBelow(*child);
}

Vector2 RectTransform::anchoredPosition() const {
    pull();
    return anchoredPosition_;
}

void RectTransform::setAnchorMin(Vector2 value) {
    setAnchors(value, anchorMax_);
}

void RectTransform::setAnchorMax(Vector2 value) {
    setAnchors(anchorMin_, value);
}

void RectTransform::setAnchors(Vector2 min, Vector2 max) {
    if (!accept(min, *this, "anchor") || !accept(max, *this, "anchor"))
        return;
    // A move still pending on the Transform must be taken in under the old anchors, before
    // changed() writes the new position over it.
    syncChain();
    anchorMin_ = min;
    anchorMax_ = max;
    changed();
}

void RectTransform::setPivot(Vector2 value) {
    if (!accept(value, *this, "pivot"))
        return;
    syncChain();
    pivot_ = value;
    changed();
}

void RectTransform::setSizeDelta(Vector2 value) {
    if (!accept(value, *this, "size"))
        return;
    syncChain();
    sizeDelta_ = value;
    changed();
}

void RectTransform::setAnchoredPosition(Vector2 value) {
    if (!accept(value, *this, "position"))
        return;
    syncChain();
    anchoredPosition_ = value;
    // The rectangles below depend on this one's size and pivot, not on its place, so no walk down
    // is needed.
    push();
}

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition() - Vector2::Scale(sizeDelta_, pivot_);
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition() + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::setOffsetMin(Vector2 value) {
    if (!accept(value, *this, "offset"))
        return;
    const Vector2 shift = value - offsetMin();
    syncChain();
    // The upper-right corner stays put: with a pivot of 0.5, a shift of 10 takes 10 off sizeDelta_
    // and adds 5 to the position, so offsetMax() is unchanged.
    sizeDelta_ -= shift;
    anchoredPosition_ += Vector2::Scale(shift, Vector2::one() - pivot_);
    changed();
}

void RectTransform::setOffsetMax(Vector2 value) {
    if (!accept(value, *this, "offset"))
        return;
    const Vector2 shift = value - offsetMax();
    syncChain();
    sizeDelta_ += shift;
    anchoredPosition_ += Vector2::Scale(shift, pivot_);
    changed();
}

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
    if (!std::isfinite(size))
        return;
    const Vector2 parent = parentSize();
    Vector2 delta = sizeDelta_;
    // Solves the size formula of rect() for sizeDelta_: 300 wanted in a parent 400 wide with an
    // anchor span of 0.5 gives 300 - 200 = 100.
    if (axis == Axis::Horizontal)
        delta.x = size - parent.x * (anchorMax_.x - anchorMin_.x);
    else
        delta.y = size - parent.y * (anchorMax_.y - anchorMin_.y);
    setSizeDelta(delta);
}

std::array<Vector3, 4> RectTransform::localCorners() const {
    const Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0.0f), Vector3(r.xMin(), r.yMax(), 0.0f),
            Vector3(r.xMax(), r.yMax(), 0.0f), Vector3(r.xMax(), r.yMin(), 0.0f)};
}

std::array<Vector3, 4> RectTransform::worldCorners() const {
    syncChain();
    const Matrix4x4 m = transform().localToWorldMatrix();
    std::array<Vector3, 4> corners = localCorners();
    for (Vector3& c : corners)
        c = m.MultiplyPoint3x4(c);
    return corners;
}

}  // namespace korvel
