#pragma once

#include <functional>

#include "engine/core/event.h"
#include "engine/math/bounds.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// Fits a model into a reference box: the model becomes the child of a container that stands on
// the box's floor, scaled uniformly so that the model fits the box on every axis, with a box
// collider around it. Answers the fullscreen view's and the 3D widgets' fitting requests.
class ResizeBoundingBox : public Behaviour {
  public:
    Ref<Node> standard;
    Ref<Node> container;
    Ref<Node> targetToResize;
    Bounds boundsTarget;
    Bounds boundsLocal;
    std::function<void()> callback;

    void start() override;
    void onDestroy() override;

    // Fits `target` into `standard` inside `container`, then runs `callback` when set.
    void SetResize(Node* container, Node* target, Node* standard, std::function<void()> callback);
    // The marker closed: its nodes are gone.
    void CloseMarker(bool error);

  private:
    void fit(Node& box, Node& holder, Node& model);

    SubscriptionBag subscriptions_;
};

}  // namespace korvel
