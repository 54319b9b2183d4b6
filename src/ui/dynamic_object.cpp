/*
 * Drives a panel through three states: hidden, in transit and shown. SetupPage parks the panel
 * beside its place and derives the slide vector from two opposite anchors; the show slide adds
 * that vector and the hide slide subtracts it. A slide starts only from the matching resting
 * state, and its tween calls the completion method that sets the next one. Changes of orientation
 * or resolution end in relayout, which acts at once on a resting panel and leaves a note on a
 * moving one.
 */
#include "ui/dynamic_object.h"

#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "engine/tween/easing.h"
#include "engine/tween/tween_manager.h"
#include "shell/check_for_orientation.h"

namespace korvel {

void DynamicObject::awake() {
    rectTransform = node().getComponent<RectTransform>();
    maskForElements = node().getComponent<Mask>();
    // Read only here, so setting updateAuto after awake subscribes to nothing.
    if (updateAuto) {
        orientationSubscription_ = CheckForOrientation::OnOrientationChange.subscribe(
            [this](DeviceOrientation o) { OrientationChanged(o); });
        resolutionSubscription_ = CheckForOrientation::OnResolutionChange.subscribe(
            [this](Vector2 r) { ResolutionChanged(r); });
    }
}

void DynamicObject::runStartStep() {
    if (startStepDone_)
        return;
    // Set before the call, so a StartStep override that asks for a slide does not enter the step
    // again.
    startStepDone_ = true;
    StartStep();
}

void DynamicObject::StartStep() {
    // One complete pair of opposite anchors is enough. Without one the panel keeps its position
    // but still starts masked and hidden.
    if ((anchorTop && anchorBottom) || (anchorLeft && anchorRight))
        SetupPage(anchorTop, anchorBottom, anchorLeft, anchorRight);
    setMaskEnabled(true);
    statusDO = StatusDO::HIDE;
}

void DynamicObject::onDestroy() {
    // The callbacks and the slide's completion hold `this`, so they must end with the object.
    orientationSubscription_.reset();
    resolutionSubscription_.reset();
    slide_.kill();
}

Vector2 DynamicObject::ownSize() const {
    return rectTransform ? rectTransform->size() : Vector2::zero();
}

void DynamicObject::setMaskEnabled(bool enabled) {
    if (maskElements && maskForElements)
        maskForElements->setEnabled(enabled);
}

void DynamicObject::SetPosition(Vector2 newPosition, Vector2 pivotPoint) {
    if (!rectTransform)
        return;
    rectTransform->setAnchoredPosition(newPosition);
    rectTransform->setPivot(pivotPoint);
}

void DynamicObject::SetupPage(Ref<RectTransform> top, Ref<RectTransform> bottom,
                              Ref<RectTransform> left, Ref<RectTransform> right) {
    anchorTop = top;
    anchorBottom = bottom;
    anchorLeft = left;
    anchorRight = right;
    // An absent anchor counts as the world origin. With left at x = 0 and right at x = 1080,
    // SLIDELEFT gets a vector of -1080 in x.
    const auto position = [](const Ref<RectTransform>& anchor) {
        return anchor ? anchor->node().transform().position() : Vector3::zero();
    };
    const Vector2 size = ownSize();
    switch (showTransition) {
        case Transition::SLIDELEFT:
            showTransitionVector = position(left) - position(right);
            SetPosition({size.x, 0.0f}, {0.0f, 0.5f});
            break;
        case Transition::SLIDERIGHT:
            showTransitionVector = position(right) - position(left);
            SetPosition({-size.x, 0.0f}, {1.0f, 0.5f});
            break;
        case Transition::SLIDEUP:
            showTransitionVector = position(top) - position(bottom);
            SetPosition({0.0f, -size.y}, {0.5f, 0.5f});
            break;
        case Transition::SLIDEDOWN:
            showTransitionVector = position(bottom) - position(top);
            SetPosition({0.0f, size.y}, {0.5f, 0.5f});
            break;
    }
}

TweenHandle DynamicObject::slideBy(DynamicObject& target, Vector3 by, float speed, bool snapping,
                                   std::function<void()> done) {
    return world()
        .tweens()
        .move(target.node().transform(), by, speed)
        .setRelative()
        .setSnapping(snapping)
        .setEase(Ease::InOutCubic)
        .setLoops(1)
        .setLink(*this)
        .onComplete(std::move(done));
}

// A request made while the panel is shown or moving is dropped, not queued. The start step runs
// first because it sets the HIDE state that the check below expects.
void DynamicObject::PlayShowTransition(float speed) {
    runStartStep();
    if (statusDO != StatusDO::HIDE)
        return;
    setMaskEnabled(false);
    const Vector2 size = ownSize();
    // Placed anew for each show, since a hide slide leaves another position and pivot behind.
    switch (showTransition) {
        case Transition::SLIDELEFT:
            SetPosition({size.x, 0.0f}, {0.0f, 0.5f});
            break;
        case Transition::SLIDERIGHT:
            SetPosition({-size.x, 0.0f}, {1.0f, 0.5f});
            break;
        case Transition::SLIDEUP:
            SetPosition({0.0f, -size.y}, {0.5f, 1.0f});
            break;
        case Transition::SLIDEDOWN:
            SetPosition({0.0f, size.y}, {0.5f, 0.0f});
            break;
    }
    // Set before the start actions run, so a show or hide they ask for is ignored.
    statusDO = StatusDO::TRANSITING;
    onShowTransitionStartAction.invoke();
    slide_ =
        slideBy(*this, showTransitionVector, speed, true, [this] { ShowTransitionComplete(); });
}

void DynamicObject::PlayHideTransition(float speed) {
    runStartStep();
    if (statusDO != StatusDO::SHOW)
        return;
    // Resets the panel to its resting place with the pivot on the opposite side from the show
    // slide, then moves it by the negated vector.
    switch (showTransition) {
        case Transition::SLIDELEFT:
            SetPosition(Vector2::zero(), {1.0f, 0.5f});
            break;
        case Transition::SLIDERIGHT:
            SetPosition(Vector2::zero(), {0.0f, 0.5f});
            break;
        case Transition::SLIDEUP:
            SetPosition(Vector2::zero(), {0.5f, 0.0f});
            break;
        case Transition::SLIDEDOWN:
            SetPosition(Vector2::zero(), {0.5f, 1.0f});
            break;
    }
    statusDO = StatusDO::TRANSITING;
    onHideTransitionStartAction.invoke();
    slide_ = slideBy(*this, -showTransitionVector, speed, true,
                     [this] { HideDynamicObjTransitionComplete(); });
}

void DynamicObject::ShowTransitionComplete() {
    // Listeners and done actions run while the status is still TRANSITING, so a PlayHideTransition
    // called directly from them does nothing.
    onTransitionDoneEvt.raise();
    onShowTransitionDoneAction.invoke();
    statusDO = StatusDO::SHOW;
}

void DynamicObject::HideDynamicObjTransitionComplete() {
    setMaskEnabled(true);
    HideTransitionComplete();
}

void DynamicObject::HideTransitionComplete() {
    onTransitionDoneEvt.raise();
    onHideTransitionDoneAction.invoke();
    // Must come before the deferred layout: relayout would otherwise see TRANSITING, only set the
    // request again, and the line after it would clear it.
    statusDO = StatusDO::HIDE;
    if (updateRequested) {
        relayout();
        updateRequested = false;
    }
}

void DynamicObject::OrientationChanged(DeviceOrientation) {
    relayout();
}

void DynamicObject::OrientationChanged(ScreenOrientation) {
    relayout();
}

void DynamicObject::ResolutionChanged(Vector2) {
    // The new size itself is not used; relayout measures the panel and its anchors afresh.
    OrientationChanged(world().screen().deviceOrientation());
}

void DynamicObject::relayout() {
    switch (statusDO) {
        case StatusDO::SHOW:
            // PlayShowTransition accepts only a hidden panel. The show is replayed over zero
            // seconds with the new vector, so its start actions run again too.
            statusDO = StatusDO::HIDE;
            SetupPage(anchorTop, anchorBottom, anchorLeft, anchorRight);
            PlayShowTransition(0.0f);
            break;
        case StatusDO::TRANSITING:
            // Moving the panel now would disturb the running tween; HideTransitionComplete carries
            // out the request.
            updateRequested = true;
            break;
        case StatusDO::HIDE:
            SetupPage(anchorTop, anchorBottom, anchorLeft, anchorRight);
            break;
    }
}

}  // namespace korvel
