/*
 * Turns touches into started, accepted and rejected taps. update casts the first finger into the
 * scene and passes the collider it hits to StartClickOn and StopClickOn, which click elements can
 * also reach through their own events. `startedClickOn` holds the pending tap.
 */
#include "widgets/input_manager_widget.h"

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "widgets/click_action_element.h"

namespace korvel {

void InputManagerWidget::awake() {
    subscriptions_ +=
        ClickActionElement::clickStartedEvt.subscribe([this](Collider* c) { StartClickOn(c); });
    subscriptions_ +=
        ClickActionElement::clickReleasedEvt.subscribe([this](Collider* c) { StopClickOn(c); });
}

void InputManagerWidget::onDestroy() {
    subscriptions_.clear();
}

void InputManagerWidget::update() {
    Camera* camera = Camera::main(world());
    if (!camera)
        return;
    const Input& input = world().input();
    if (input.touchCount() == 0) {
        // The first frame without touches only sets a flag, leaving time for a late release; the
        // second rejects the tap and sets the other flag, so this happens once per press.
        if (!startClickEvt.empty() && !lastlastFrameWasEmpty) {
            if (lastFrameWasEmpty) {
                StopClickOn(nullptr);
                lastlastFrameWasEmpty = true;
            } else {
                lastFrameWasEmpty = true;
            }
        }
        return;
    }
    if (input.isPointerOverUI(input.getTouch(0).fingerId))
        return;
    if (input.touchCount() >= 2) {
        // A second finger spoils the press for good: lifting it again does not make the release a
        // tap.
        pressMoved_ = true;
        StopClickOn(nullptr);
        return;
    }
    const Vector2 position = input.getTouch(0).position;
    // At 400 dpi the limit is 40 pixels.
    const float slop = kTapSlopInches * world().screen().dpi();
    if (Vector2::Distance(position, pressPosition_) > slop)
        pressMoved_ = true;
    ray = camera->screenPointToRay(position);
    hitAllTemp = raycastAll(world(), ray);
    // Relies on the hits being ordered nearest first.
    hit = hitAllTemp.empty() ? RaycastHit{} : hitAllTemp.front();
    Collider* nearest = hit.collider;
    if (input.getButtonDown("Fire1")) {
        pressPosition_ = position;
        // Must follow the distance test above, which on the first frame of a press still measures
        // from the previous press.
        pressMoved_ = false;
        StartClickOn(nearest);
        lastFrameWasEmpty = false;
        lastlastFrameWasEmpty = false;
    }
    if (input.getButtonUp("Fire1"))
        StopClickOn(pressMoved_ ? nullptr : nearest);
}

void InputManagerWidget::StartClickOn(Collider* collider) {
    if (startedClickOn)
        return;
    startedClickOn = collider;
    if (!startClickEvt.empty())
        startClickEvt.raise(collider);
}

void InputManagerWidget::StopClickOn(Collider* collider) {
    // A null collider, or one other than where the tap began, rejects it.
    if (collider && collider == startedClickOn.get()) {
        acceptClickEvt.raise(collider);
    } else {
        rejectClickEvt.raise();
    }
    startedClickOn.reset();
}

}  // namespace korvel
