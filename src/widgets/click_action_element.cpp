/*
 * Turns the scene-wide tap events into TriggerAction on the element that was hit. Every element
 * subscribed in awake hears them all, and picks out its own by comparing the reported collider
 * with elementCollider. canClick drops while a tap is on something else or two fingers are down,
 * and returns once the tap is accepted or rejected.
 */
#include "widgets/click_action_element.h"

#include "engine/core/world.h"
#include "widgets/input_manager_widget.h"

namespace korvel {

void ClickActionElement::awake() {
    tapSubscriptions_ +=
        InputManagerWidget::startClickEvt.subscribe([this](Collider* c) { StartClick(c); });
    tapSubscriptions_ += InputManagerWidget::acceptClickEvt.subscribe(
        [this](Collider* c) { TriggerWidgetAction(c); });
    tapSubscriptions_ += InputManagerWidget::rejectClickEvt.subscribe([this] { StopClick(); });
}

void ClickActionElement::onDestroy() {
    tapSubscriptions_.clear();
}

void ClickActionElement::TriggerWidgetAction(Collider* collider) {
    // The null test matters: an element without a collider would otherwise match a tap that hit
    // nothing.
    if (collider && collider == elementCollider.get())
        TriggerAction();
    canClick = true;
}

void ClickActionElement::StartClick(Collider* collider) {
    canClick = collider && collider == elementCollider.get();
}

void ClickActionElement::StopClick() {
    canClick = true;
}

void ClickActionElement::update() {
    if (world().input().touchCount() >= 2)
        canClick = false;
}

// The argument is not used: an element always speaks for its own collider.
void ClickActionElement::InvokeClickStartedEvt(Collider*) {
    clickStartedEvt.raise(elementCollider.get());
}

void ClickActionElement::InvokeReleasedEvt(Collider*) {
    clickReleasedEvt.raise(elementCollider.get());
}

}  // namespace korvel
