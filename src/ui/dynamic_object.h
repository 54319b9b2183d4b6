#pragma once

#include <functional>

#include "engine/core/event.h"
#include "engine/core/screen.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "engine/tween/tween_handle.h"
#include "engine/ui/action_list.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

// A UI panel that slides into view and out of it along one of four directions, with action lists
// at the start and end of each slide, and that re-lays itself out when the screen turns.
class DynamicObject : public Behaviour {
  public:
    enum class Transition { SLIDELEFT = 0, SLIDERIGHT = 1, SLIDEUP = 2, SLIDEDOWN = 3 };
    enum class StatusDO { SHOW = 0, TRANSITING = 1, HIDE = 2 };
    using OnTransitionDoneDeleg = Event<>;

    Transition showTransition = Transition::SLIDELEFT;
    float transitionSpeed = 0.5f;
    LaunchActionEvent onShowTransitionStartAction;
    LaunchActionEvent onShowTransitionDoneAction;
    LaunchActionEvent onHideTransitionStartAction;
    LaunchActionEvent onHideTransitionDoneAction;
    OnTransitionDoneDeleg onTransitionDoneEvt;
    Vector3 showTransitionVector;
    Ref<RectTransform> rectTransform;
    Ref<RectTransform> anchorTop;
    Ref<RectTransform> anchorBottom;
    Ref<RectTransform> anchorLeft;
    Ref<RectTransform> anchorRight;
    bool maskElements = false;
    Ref<Mask> maskForElements;
    StatusDO statusDO = StatusDO::HIDE;
    bool updateAuto = false;
    bool updateRequested = false;

    void awake() override;
    void start() final { runStartStep(); }
    void onDestroy() override;

    virtual void SetupPage(Ref<RectTransform> top, Ref<RectTransform> bottom,
                           Ref<RectTransform> left, Ref<RectTransform> right);
    void PlayShowTransition() { PlayShowTransition(transitionSpeed); }
    virtual void PlayShowTransition(float speed);
    void PlayHideTransition() { PlayHideTransition(transitionSpeed); }
    virtual void PlayHideTransition(float speed);
    virtual void ShowTransitionComplete();
    virtual void HideTransitionComplete();
    virtual void HideDynamicObjTransitionComplete();

    void SetPosition(Vector2 newPosition, Vector2 pivotPoint);
    void OrientationChanged(DeviceOrientation orientation);
    void OrientationChanged(ScreenOrientation orientation);
    void ResolutionChanged(Vector2 resolution);

  protected:
    // What the element does when it is first enabled: parks it on its anchors, hidden. It runs
    // once, also when a slide is asked for in the very frame the element was switched on, before
    // the engine started it.
    virtual void StartStep();
    void runStartStep();

    // Width and height of the own rectangle.
    Vector2 ownSize() const;
    // Moves the node's world position by `by` over `speed` seconds, in-out cubic, then calls
    // `done`; the tween ends with this behaviour.
    TweenHandle slideBy(DynamicObject& target, Vector3 by, float speed, bool snapping,
                        std::function<void()> done);
    void setMaskEnabled(bool enabled);

  private:
    void relayout();

    bool startStepDone_ = false;
    Subscription orientationSubscription_;
    Subscription resolutionSubscription_;
    TweenHandle slide_;
};

}  // namespace korvel
