#pragma once

#include <vector>

#include "engine/core/event.h"
#include "engine/math/ray.h"
#include "engine/math/vector.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// The scene-wide tap detector: casts the touch into the scene and tells every
// `ClickActionElement` that a tap started, was accepted on the collider it started on, or was
// rejected. At most one tap is pending at a time. A press that travels further than a tap's slop
// before its release is a drag, not a tap: its release is rejected wherever it ends.
class InputManagerWidget : public Behaviour {
  public:
    Ref<Collider> startedClickOn;
    RaycastHit hit;
    Ray ray;
    std::vector<RaycastHit> hitAllTemp;
    static inline OwnedEvent<InputManagerWidget, Collider*> startClickEvt;
    static inline OwnedEvent<InputManagerWidget, Collider*> acceptClickEvt;
    static inline OwnedEvent<InputManagerWidget> rejectClickEvt;
    bool lastFrameWasEmpty = true;
    bool lastlastFrameWasEmpty = true;

    void awake() override;
    void onDestroy() override;
    void update() override;

  private:
    void StartClickOn(Collider* collider);
    void StopClickOn(Collider* collider);

    // How far, in inches of the screen, a finger may move and still tap.
    static constexpr float kTapSlopInches = 0.1f;

    SubscriptionBag subscriptions_;
    Vector2 pressPosition_;
    bool pressMoved_ = false;
};

}  // namespace korvel
