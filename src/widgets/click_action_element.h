#pragma once

#include <vector>

#include "engine/core/event.h"
#include "engine/math/ray.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// Anything that reacts to a tap on its own collider in the 3D scene. The scene's tap detector
// (`InputManagerWidget`) tells every element when a tap starts, is accepted or is rejected.
class ClickActionElement : public Behaviour {
  public:
    using ClickActionDelegate = OwnedEvent<ClickActionElement, Collider*>;

    bool canClick = true;
    Ref<Collider> elementCollider;
    RaycastHit hit;
    Ray ray;
    std::vector<RaycastHit> hitAllTemp;
    static inline ClickActionDelegate clickStartedEvt;
    static inline ClickActionDelegate clickReleasedEvt;

    void awake() override;
    void onDestroy() override;
    virtual void TriggerWidgetAction(Collider* collider);
    virtual void TriggerAction() = 0;
    virtual void StartClick(Collider* collider);
    virtual void StopClick();
    void update() override;

    void InvokeClickStartedEvt(Collider* collider);
    void InvokeReleasedEvt(Collider* collider);

  private:
    SubscriptionBag tapSubscriptions_;
};

}  // namespace korvel
