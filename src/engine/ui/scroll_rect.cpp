/*
 * Moves a content rectangle within a viewport by dragging, by normalized position or from
 * scrollbars, and keeps the bars in step. The bounds of both are compared in the viewport's local
 * space, where fraction() turns them into a position and setAxis() does the reverse. A drag
 * records its start, then places the content from it through moveContent(). Both paths end in
 * changed(), which updates the bars and notifies listeners if the position differs.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/scrollbar.h"

namespace korvel {

namespace {

float component(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}

float& slot(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// How far the content sits along one axis: 0 at its start edge, 1 at its end edge.
float fraction(const Rect& content, const Rect& view, int axis) {
    const float contentMin = component(content.min(), axis);
    const float viewMin = component(view.min(), axis);
    const float slack = component(content.size(), axis) - component(view.size(), axis);
    // Content that fits has no range to divide by, so it reports an end: 1 when its start edge
    // lies before the view's, otherwise 0.
    if (!(slack > 0.0f))
        return viewMin > contentMin ? 1.0f : 0.0f;
    // Content from -200, 500 long, in a view from -100, 200 long, has a slack of 300 and gives 100
    // / 300, about 0.33.
    return (viewMin - contentMin) / slack;
}

}  // namespace

// The scrollbar links are not copied here: the listeners added by bind() act on the other
// ScrollRect, so those bars would not drive the copy.
ScrollRect::ScrollRect(const ScrollRect& other)
    : Cloneable<ScrollRect, Behaviour>(other),
      content(other.content),
      viewport(other.viewport),
      horizontal(other.horizontal),
      vertical(other.vertical),
      movementType(other.movementType),
      onValueChanged(other.onValueChanged) {}

RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport.get())
        return v;
    return node().getComponent<RectTransform>();
}

Rect ScrollRect::viewBounds() const {
    const RectTransform* v = view();
    return v ? v->rect() : Rect();
}

Rect ScrollRect::contentBounds() const {
    const RectTransform* c = content.get();
    const RectTransform* v = view();
    if (!c || !v)
        return {};
    v->syncChain();
    const Transform& viewTransform = v->transform();
    Vector2 lo{INFINITY, INFINITY};
    Vector2 hi{-INFINITY, -INFINITY};
    // The corners give an axis-aligned box in the view's space, also for rotated content. fmin and
    // fmax skip NaN, so if all corners are NaN the infinities remain and the check below returns
    // an empty rectangle.
    for (const Vector3& corner : c->worldCorners()) {
        const Vector2 p = viewTransform.InverseTransformPoint(corner).xy();
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
    }
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y))
        return {};
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vector2 ScrollRect::normalizedPosition() const {
    const Rect c = contentBounds();
    const Rect v = viewBounds();
    return {fraction(c, v, 0), fraction(c, v, 1)};
}

void ScrollRect::setNormalizedPosition(Vector2 position) {
    // The axes are set one after the other, so listeners can be called twice, first with the old
    // y.
    setAxis(0, position.x);
    setAxis(1, position.y);
}

void ScrollRect::setHorizontalNormalizedPosition(float value) {
    setAxis(0, value);
}

void ScrollRect::setVerticalNormalizedPosition(float value) {
    setAxis(1, value);
}

void ScrollRect::setAxis(int axis, float value) {
    RectTransform* c = content.get();
    if (!c || !std::isfinite(value))
        return;
    const Rect bounds = contentBounds();
    const Rect v = viewBounds();
    const float slack = component(bounds.size(), axis) - component(v.size(), axis);
    if (!(slack > 0.0f))
        return;
    const Vector2 before = normalizedPosition();
    // This is fraction() solved for the content's start edge: a view from -100, a slack of 300 and
    // a value of 0.5 ask for -250.
    const float wantedMin = component(v.min(), axis) - value * slack;
    Vector2 position = c->anchoredPosition();
    slot(position, axis) += wantedMin - component(bounds.min(), axis);
    c->setAnchoredPosition(position);
    changed(before);
}

void ScrollRect::moveContent(Vector2 anchoredPosition) {
    RectTransform* c = content.get();
    if (!c)
        return;
    const Vector2 current = c->anchoredPosition();
    if (!horizontal)
        anchoredPosition.x = current.x;
    if (!vertical)
        anchoredPosition.y = current.y;
    c->setAnchoredPosition(anchoredPosition);
    if (movementType == ScrollMovement::Clamped)
        clampContent();
}

void ScrollRect::clampContent() {
    RectTransform* c = content.get();
    const Rect bounds = contentBounds();
    const Rect v = viewBounds();
    Vector2 shift;
    for (int axis = 0; axis < 2; ++axis) {
        // Shifts that line up each pair of edges; any shift between them is allowed.
        const float toMin = component(v.min(), axis) - component(bounds.min(), axis);
        const float toMax = component(v.max(), axis) - component(bounds.max(), axis);
        // Content from 20 to 220 in a view from 0 to 100 gives -20 and -120, so the shift is -20
        // and closes the gap at the start. For content smaller than the view the two swap order,
        // and std::clamp needs the lower bound first.
        slot(shift, axis) = std::clamp(0.0f, std::min(toMin, toMax), std::max(toMin, toMax));
    }
    if (shift != Vector2::zero())
        c->setAnchoredPosition(c->anchoredPosition() + shift);
}

void ScrollRect::onBeginDrag(PointerEventData& data) {
    const RectTransform* v = view();
    if (!content || !v)
        return;
    // From where the finger went down, so that the content stays under it.
    const auto at = rect_transform_utility::screenPointToLocalPoint(*v, data.pressPosition,
                                                                    data.pressEventCamera);
    if (!at)
        return;
    dragging_ = true;
    pointerStart_ = *at;
    contentStart_ = content->anchoredPosition();
}

void ScrollRect::onDrag(PointerEventData& data) {
    const RectTransform* v = view();
    if (!dragging_ || !v)
        return;
    const auto at =
        rect_transform_utility::screenPointToLocalPoint(*v, data.position, data.pressEventCamera);
    if (!at)
        return;
    const Vector2 before = normalizedPosition();
    // Measured from the start of the drag rather than the previous frame, so clamped movement does
    // not add up and the content meets the pointer again when it comes back.
    moveContent(contentStart_ + (*at - pointerStart_));
    changed(before);
}

void ScrollRect::onEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::changed(Vector2 before) {
    const Vector2 after = normalizedPosition();
    syncScrollbars();
    if (after != before)
        onValueChanged.invoke(after);
}

void ScrollRect::lateUpdate() {
    // Catches changes that did not pass through changed(), such as a resized content or view.
    syncScrollbars();
}

void ScrollRect::syncScrollbars() {
    if (updatingScrollbars_)
        return;
    // While the flag is up, the listener from bind() ignores the bars, so writing them cannot
    // scroll the content in turn.
    updatingScrollbars_ = true;
    const Rect c = contentBounds();
    const Rect v = viewBounds();
    const Vector2 position = normalizedPosition();
    Scrollbar* bars[2] = {horizontalScrollbar_.get(), verticalScrollbar_.get()};
    for (int axis = 0; axis < 2; ++axis) {
        if (!bars[axis])
            continue;
        const float contentSize = component(c.size(), axis);
        // The share of the content in view: 200 of 500 gives 0.4, and content without size fills
        // the bar.
        const float size = contentSize > 0.0f ? component(v.size(), axis) / contentSize : 1.0f;
        bars[axis]->setSize(std::clamp(size, 0.0f, 1.0f));
        bars[axis]->setValueWithoutNotify(component(position, axis));
    }
    updatingScrollbars_ = false;
}

void ScrollRect::setHorizontalScrollbar(Scrollbar* scrollbar) {
    // Stored before bind(), whose listener and final sync read this field. With null the bar is
    // unlinked, as the old bar's listener no longer finds a match.
    horizontalScrollbar_ = scrollbar;
    bind(scrollbar, 0);
}

void ScrollRect::setVerticalScrollbar(Scrollbar* scrollbar) {
    verticalScrollbar_ = scrollbar;
    bind(scrollbar, 1);
}

void ScrollRect::bind(Scrollbar* scrollbar, int axis) {
    if (!scrollbar)
        return;
    Ref<Scrollbar> bound = scrollbar;
    scrollbar->onValueChanged.add(*this, [this, bound, axis](float value) {
        // Only while this bar is still the one linked to that axis.
        const Ref<Scrollbar>& current = axis == 0 ? horizontalScrollbar_ : verticalScrollbar_;
        if (!updatingScrollbars_ && current == bound)
            setAxis(axis, value);
    });
    syncScrollbars();
}

}  // namespace korvel
