/*
 * Declares the touch modes and the behaviour that animates an augmentation and applies gestures to
 * it. Callers start a movement with a Play method, and the per-frame update carries it out and
 * reports its end through the static events. The public fields hold the state that passes from one
 * frame to the next.
 */
#pragma once

#include <string_view>

#include "engine/core/event.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"

namespace korvel {

class ContentManager2;

enum class TouchMode { TM_NONE = 0, TM_ZOOM = 1, TM_ROTATE = 2, TM_PAN = 4 };
std::string_view touchModeName(TouchMode mode);

// Moves the augmentation root between the tracked marker and a screen overlay, and lets the
// user zoom, turn and pan the overlay with one or two fingers.
class AnimationsManager : public Behaviour {
  public:
    Ref<Node> OverlayPosition;
    Ref<ContentManager2> contentManager;
    Vector3 savedPositionCamera;
    Vector3 savedPositionOverlay;
    Vector3 savedUpVector;
    Ref<Node> mAugmentationObject;
    bool mIsTracking = false;
    bool mDoAnimationTo2D = false;
    bool mDoAnimationTo3D = false;
    bool mIsShowingOverlay = false;
    // Count at which an undecided touch gets its mode; one finger adds 3 per frame, two fingers
    // add 1.
    int maxFrameToDecide = 20;
    int currentFrameToDecide = 0;
    float rotX = 0.0f;
    float rotY = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    Vector3 rightInteract;
    Vector3 upInteract;
    // True until the first rotation after an arrival on the overlay has stored quatSaved.
    bool firstTimeRotate = true;
    Quaternion quatSaved;
    Ref<Node> reFrameButton;
    bool canInteract = true;
    TouchMode touchMode = TouchMode::TM_NONE;
    // Static, so a subscriber hears the arrivals of every instance.
    static inline Event<> animation2DFinished;
    static inline Event<> animation3DFinished;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void PlayAnimationTo2D(Node& augmentationObject);
    void PlayAnimationTo3D(Node& augmentedObject);
    void SetInitialAnimationFlags();
    void Reset();
    // The argument is inverted: true turns interaction off, false turns it on.
    void CanInteract(bool stopInteraction) { canInteract = !stopInteraction; }

  private:
    Subscription scratchSubscription_;

    void processCamera(float deltaMagnitudeDiff);
};

}  // namespace korvel
