#pragma once

#include <vector>

#include "engine/behaviour.h"
#include "engine/collider.h"
#include "engine/event.h"
#include "engine/physics.h"
#include "engine/ray.h"

namespace korvel {

// The scene-wide tap detector: casts the touch into the scene and tells every
// `ClickActionElement` that a tap started, was accepted on the collider it started on, or was
// rejected. At most one tap is pending at a time.
class InputManagerWidget : public Behaviour {
  public:
    Ref<Collider> startedClickOn;
    RaycastHit hit;
    Ray ray;
    std::vector<RaycastHit> hitAllTemp;
    static inline Event<Collider*> startClickEvt;
    static inline Event<Collider*> acceptClickEvt;
    static inline Event<> rejectClickEvt;
    bool lastFrameWasEmpty = true;
    bool lastlastFrameWasEmpty = true;

    void awake() override;
    void onDestroy() override;
    void update() override;

  private:
    void StartClickOn(Collider* collider);
    void StopClickOn(Collider* collider);

    SubscriptionBag subscriptions_;
};

}  // namespace korvel
