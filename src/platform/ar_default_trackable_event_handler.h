#pragma once

#include "engine/scene/behaviour.h"
#include "platform/ar_platform.h"

namespace korvel {

// The AR platform's handling of the image-target node: on tracking found or lost it switches
// the renderers, colliders and canvases below the node on or off. Subclasses add their own
// reaction by overriding the notifications.
class DefaultTrackableEventHandler : public Behaviour {
  public:
    virtual void OnTrackingFound();
    virtual void OnTrackingLost();
};

// Pumps the AR platform once a frame and moves the AR camera to the tracked pose (the marker
// stays at the origin). A new recognition switches cloud recognition off, tracks the new target
// with the image-target node and sends that node the message "TargetCreated" with the result;
// tracking changes go to the node's DefaultTrackableEventHandler.
class ArSession : public Behaviour {
  public:
    Ref<Node> imageTarget;

    void awake() override;
    void update() override;

  private:
    DefaultTrackableEventHandler* handler() const;
    SubscriptionBag subscriptions_;
};

}  // namespace korvel
