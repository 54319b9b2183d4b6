/*
 * Slides a page out while its neighbour slides in, then makes the neighbour current.
 * PageTransition links the two pages first; PlayShowTransition moves forward to nextPage and
 * PlayHideTransition back to previousPage, both placing the arriving page beside this one and
 * moving the pair by one vector. The arriving page's slide carries the callback that ends in
 * endMove, which lowers the isTransiting flag raised at the start of the move.
 */
#include "ui/page.h"

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "ui/page_transition.h"

namespace korvel {

namespace {

Vector3 positionOf(const Ref<RectTransform>& anchor) {
    return anchor ? anchor->node().transform().position() : Vector3::zero();
}

}  // namespace

void Page::StartStep() {
    pageId = node().name();
    setMaskEnabled(true);
    statusDO = StatusDO::HIDE;
}

void Page::SetupPage(Ref<RectTransform> top, Ref<RectTransform> bottom, Ref<RectTransform> left,
                     Ref<RectTransform> right) {
    DynamicObject::SetupPage(top, bottom, left, right);
    if (!isFirstPage)
        return;
    // Indexed by the numeric value of showTransition, so the entries must follow the order of the
    // Transition enumerators. The four pivots are those that PlayShowTransition gives the
    // departing page.
    static constexpr Vector2 pivots[] = {{1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
    if (rectTransform)
        rectTransform->setAnchoredPosition(Vector2::zero());
    SetPageAsCurrent();
    if (rectTransform)
        rectTransform->setPivot(pivots[static_cast<int>(showTransition)]);
}

// The offset reverses the forward slide of `value`, measured between the anchors: if that page
// slides left and the left and right anchors stand at x 0 and 1080, previousTransition is +1080 in
// x. A null value clears the link and leaves the old offset.
void Page::PreviousPage(Page* value) {
    previousPage = value;
    if (!value)
        return;
    switch (value->showTransition) {
        case Transition::SLIDELEFT:
            previousTransition = positionOf(anchorRight) - positionOf(anchorLeft);
            break;
        case Transition::SLIDERIGHT:
            previousTransition = positionOf(anchorLeft) - positionOf(anchorRight);
            break;
        case Transition::SLIDEUP:
            previousTransition = positionOf(anchorBottom) - positionOf(anchorTop);
            break;
        case Transition::SLIDEDOWN:
            previousTransition = positionOf(anchorTop) - positionOf(anchorBottom);
            break;
    }
    value->status = Status::PREV;
}

void Page::NextPage(Page* value) {
    nextPage = value;
    if (value)
        value->status = Status::NEXT;
}

// Needs previousPage and nextPage to be linked already: both neighbours are marked and
// deactivated, which is also how the page just left gets hidden after a move. Pages two steps away
// drop to NONE.
void Page::SetPageAsCurrent() {
    status = Status::CURRENT;
    if (pageTransition)
        pageTransition->CurrentPage = this;
    if (Page* previous = previousPage.get()) {
        if (Page* beyond = previous->previousPage.get())
            beyond->status = Status::NONE;
        previous->status = Status::PREV;
        previous->node().setActive(false);
    }
    if (Page* next = nextPage.get()) {
        if (Page* beyond = next->nextPage.get())
            beyond->status = Status::NONE;
        next->status = Status::NEXT;
        next->node().setActive(false);
    }
}

void Page::PlayShowTransition(float speed) {
    runStartStep();
    Page* next = nextPage.get();
    // Returns before isTransiting is raised: with no page to slide in, no callback would run to
    // lower it.
    if (!next)
        return;
    if (pageTransition)
        pageTransition->isTransiting = true;
    const Vector2 size = ownSize();
    switch (showTransition) {
        case Transition::SLIDELEFT:
            SetPosition(Vector2::zero(), {1.0f, 0.5f});
            next->SetPosition({size.x, 0.0f}, {0.0f, 0.5f});
            log::info("SlideLeft");
            break;
        case Transition::SLIDERIGHT:
            SetPosition(Vector2::zero(), {0.0f, 0.5f});
            next->SetPosition({-size.x, 0.0f}, {1.0f, 0.5f});
            log::info("SlideRight");
            break;
        case Transition::SLIDEUP:
            SetPosition(Vector2::zero(), {0.5f, 0.0f});
            next->SetPosition({0.0f, -size.y}, {0.5f, 1.0f});
            log::info("SlideUp");
            break;
        case Transition::SLIDEDOWN:
            SetPosition(Vector2::zero(), {0.5f, 1.0f});
            next->SetPosition({0.0f, size.y}, {0.5f, 0.0f});
            log::info("SlideDown");
            break;
    }
    next->node().setActive(true);
    next->onShowTransitionStartAction.invoke();
    onHideTransitionStartAction.invoke();
    slideBy(*this, showTransitionVector, speed, false, {});
    Ref<Page> self = this;
    slideBy(*next, showTransitionVector, speed, false, [self] {
        if (self)
            self->NextTransitionComplete();
    });
}

void Page::PlayHideTransition(float speed) {
    runStartStep();
    Page* previous = previousPage.get();
    if (!previous)
        return;
    if (pageTransition)
        pageTransition->isTransiting = true;
    const Vector2 size = ownSize();
    // The direction comes from the previous page, because this move undoes that page's forward
    // slide. For SLIDELEFT and a width of 1080 the previous page starts at x -1080, and both pages
    // then move by previousTransition, which PreviousPage must have computed beforehand.
    switch (previous->showTransition) {
        case Transition::SLIDELEFT:
            if (rectTransform)
                rectTransform->setPivot({0.0f, 0.5f});
            previous->SetPosition({-size.x, 0.0f}, {1.0f, 0.5f});
            break;
        case Transition::SLIDERIGHT:
            if (rectTransform)
                rectTransform->setPivot({1.0f, 0.5f});
            previous->SetPosition({size.x, 0.0f}, {0.0f, 0.5f});
            break;
        case Transition::SLIDEUP:
            if (rectTransform)
                rectTransform->setPivot({0.5f, 1.0f});
            previous->SetPosition({0.0f, size.y}, {0.5f, 0.0f});
            break;
        case Transition::SLIDEDOWN:
            if (rectTransform)
                rectTransform->setPivot({0.5f, 0.0f});
            previous->SetPosition({0.0f, -size.y}, {0.5f, 1.0f});
            break;
    }
    previous->node().setActive(true);
    onHideTransitionStartAction.invoke();
    previous->onShowTransitionStartAction.invoke();
    slideBy(*this, previousTransition, speed, false, {});
    Ref<Page> self = this;
    slideBy(*previous, previousTransition, speed, false, [self] {
        if (self)
            self->PrevTransitionComplete();
    });
}

void Page::NextTransitionComplete() {
    if (Page* next = nextPage.get())
        endMove(*next);
}

void Page::PrevTransitionComplete() {
    if (Page* previous = previousPage.get())
        endMove(*previous);
}

// The departing page completes first, and SetPageAsCurrent then deactivates it as a neighbour of
// the arriving one. isTransiting drops last, so the controller refuses a move requested from
// within these steps.
void Page::endMove(Page& arriving) {
    HideTransitionComplete();
    arriving.ShowTransitionComplete();
    arriving.SetPageAsCurrent();
    if (pageTransition)
        pageTransition->isTransiting = false;
}

}  // namespace korvel
