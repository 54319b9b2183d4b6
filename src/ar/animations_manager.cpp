/*
 * Moves an augmentation between two poses and turns touches into changes of its scale, rotation
 * and position. The Play methods only set flags; update does the movement frame by frame, raises
 * an event on arrival, and afterwards reads the fingers. It settles on a touch mode and hands over
 * to processCamera, which applies it. Gestures take effect only while the overlay is showing and
 * no animation runs.
 */
#include "ar/animations_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/world.h"
#include "engine/math/number_text.h"
#include "engine/math/vector_text.h"
#include "engine/render/camera.h"
#include "game/grattage_script.h"

namespace korvel {

std::string_view touchModeName(TouchMode mode) {
    switch (mode) {
        case TouchMode::TM_NONE:
            return "TM_NONE";
        case TouchMode::TM_ZOOM:
            return "TM_ZOOM";
        case TouchMode::TM_ROTATE:
            return "TM_ROTATE";
        case TouchMode::TM_PAN:
            return "TM_PAN";
    }
    return "TM_NONE";
}

// While a scratch card is being rubbed, the finger belongs to the card, not to the overlay.
void AnimationsManager::awake() {
    scratchSubscription_ = GrattageScript::launchIsPlayingEvt.subscribe(
        [this](bool playing) { CanInteract(playing); });
}

// Ends the subscription, whose callback captures this and must not outlive the object.
void AnimationsManager::onDestroy() {
    scratchSubscription_.reset();
}

void AnimationsManager::start() {
    contentManager = node().getComponent<ContentManager2>();
    if (reFrameButton)
        reFrameButton->setActive(false);
}

// Marks the overlay as showing at once, though update holds gestures back until the movement has
// ended. The object starts from wherever it is now.
void AnimationsManager::PlayAnimationTo2D(Node& augmentationObject) {
    log::info(" <color=purple>PlayAnimationTo2D</color>");
    mAugmentationObject = augmentationObject;
    if (!mIsTracking)
        log::info("Starting animation-to-2D from untracked target position.");
    mIsTracking = false;
    mDoAnimationTo2D = true;
    mDoAnimationTo3D = false;
    mIsShowingOverlay = true;
}

// The animation runs only if the overlay was showing, so that flag must be read before it is
// cleared. Otherwise the object is left where it is and animation3DFinished is not raised.
void AnimationsManager::PlayAnimationTo3D(Node& augmentedObject) {
    log::info(" <color=purple>PlayAnimationTo3D</color>");
    if (reFrameButton)
        reFrameButton->setActive(false);
    mAugmentationObject = augmentedObject;
    mDoAnimationTo2D = false;
    mDoAnimationTo3D = mIsShowingOverlay;
    mIsShowingOverlay = false;
    mIsTracking = true;
}

// Sets the same animation flags as PlayAnimationTo2D without choosing an object or touching
// mIsTracking.
void AnimationsManager::SetInitialAnimationFlags() {
    mDoAnimationTo2D = true;
    mDoAnimationTo3D = false;
    mIsShowingOverlay = true;
}

void AnimationsManager::Reset() {
    mIsTracking = false;
    mDoAnimationTo2D = false;
    mDoAnimationTo3D = false;
    mIsShowingOverlay = false;
    mAugmentationObject.reset();
}

void AnimationsManager::update() {
    Camera* camera = Camera::main(world());
    // With nothing to move, or no camera, a pending animation is dropped without raising its
    // finished event.
    if (!mAugmentationObject || !camera) {
        mDoAnimationTo2D = false;
        mDoAnimationTo3D = false;
        return;
    }
    const float dt = world().time().deltaTime();
    Transform& n = mAugmentationObject->transform();
    // Each frame covers a share of the remaining distance, so the movement slows as it nears the
    // overlay. At 0.02 s per frame the position closes 20% of the gap, while rotation and scale,
    // with factor 50, arrive in one step. The clamp stops a frame longer than 0.1 s from
    // overshooting.
    if (mDoAnimationTo2D && OverlayPosition) {
        firstTimeRotate = true;
        const Transform& overlay = OverlayPosition->transform();
        n.setPosition(
            Vector3::Lerp(n.position(), overlay.position(), std::clamp(dt * 10, 0.f, 1.f)));
        n.setRotation(Quaternion::Slerp(n.rotation(), overlay.rotation(), dt * 50));
        n.setLocalScale(
            Vector3::Lerp(n.localScale(), Vector3::one(), std::clamp(dt * 50, 0.f, 1.f)));
        // Approaching by shares may never land exactly, so within 0.01 units counts as arrived.
        // Position alone decides, being the slowest of the three.
        if (Vector3::Distance(n.position(), overlay.position()) < 0.01f) {
            // Re-framing is offered for an open marker only, not after a close.
            if (reFrameButton && (!contentManager || contentManager->mIsShowingMarkerData))
                reFrameButton->setActive(true);
            rotX = 0;
            rotY = 0;
            mDoAnimationTo2D = false;
            savedPositionCamera = camera->transform().position();
            savedUpVector = camera->transform().up();
            savedPositionOverlay = overlay.position();
            // Raised last, so subscribers find the flag cleared and the saved camera and overlay
            // positions up to date.
            animation2DFinished.raise();
        }
    }
    // The goal is the world origin with no rotation and unit scale, so the remaining distance is
    // simply the length of the position.
    if (mDoAnimationTo3D) {
        n.setPosition(Vector3::Lerp(n.position(), Vector3::zero(), std::clamp(dt * 10, 0.f, 1.f)));
        n.setLocalScale(
            Vector3::Lerp(n.localScale(), Vector3::one(), std::clamp(dt * 50, 0.f, 1.f)));
        n.setRotation(Quaternion::Slerp(n.rotation(), Quaternion::identity(), dt * 50));
        if (n.position().magnitude() < 0.01f) {
            mDoAnimationTo3D = false;
            animation3DFinished.raise();
        }
    }

    const Input& input = world().input();
    // Lifting all fingers or losing interaction ends the gesture and restarts the count for the
    // next one. processCamera relies on this: whenever a mode is set there, touch 0 exists.
    if (touchMode != TouchMode::TM_NONE && (input.touchCount() == 0 || !canInteract)) {
        touchMode = TouchMode::TM_NONE;
        currentFrameToDecide = 0;
        return;
    }
    // A first finger on the UI belongs to the UI; the frame is skipped and the current mode stays
    // as it is.
    if (input.touchCount() > 0 && input.isPointerOverUI(input.getTouch(0).fingerId))
        return;
    if (mDoAnimationTo2D || mDoAnimationTo3D || !mIsShowingOverlay || !canInteract)
        return;

    float deltaMagnitudeDiff = 0.0f;
    if (input.touchCount() == 1) {
        // One finger counts by 3 towards 20, so from zero it takes seven frames (3, 6, ... 21) and
        // panning begins in the eighth. The delay leaves time for a second finger to land.
        if (currentFrameToDecide < maxFrameToDecide) {
            currentFrameToDecide += 3;
        } else {
            touchMode = TouchMode::TM_PAN;
        }
    } else if (input.touchCount() == 2) {
        const Screen& screen = world().screen();
        const float W = static_cast<float>(screen.width());
        const float H = static_cast<float>(screen.height());
        const Touch t0 = input.getTouch(0);
        const Touch t1 = input.getTouch(1);
        const Vector2 q0 = t0.position - t0.deltaPosition;
        const Vector2 q1 = t1.position - t1.deltaPosition;
        // Distances are fractions of the screen, so a pinch does not depend on resolution. On a
        // screen 1000 pixels wide, fingers spreading from 400 to 500 pixels apart horizontally
        // give 0.4 - 0.5 = -0.1; negative means spreading.
        const float prevMag = Vector2((q0.x - q1.x) / W, (q0.y - q1.y) / H).magnitude();
        const Vector2 p0{t0.position.x / W, t0.position.y / H};
        const Vector2 p1{t1.position.x / W, t1.position.y / H};
        const float curMag = Vector2(p0.x - p1.x, p0.y - p1.y).magnitude();
        deltaMagnitudeDiff = prevMag - curMag;
        // Two fingers choose only while no mode is set. From a count of zero they have 20 frames
        // in which a change above 0.01 in one frame means zoom; without one, the next frame
        // settles on rotation.
        if (touchMode == TouchMode::TM_NONE) {
            if (currentFrameToDecide < maxFrameToDecide) {
                currentFrameToDecide += 1;
                if (std::fabs(deltaMagnitudeDiff) > 0.01f)
                    touchMode = TouchMode::TM_ZOOM;
            } else {
                touchMode = TouchMode::TM_ROTATE;
            }
        }
        log::info("---------------------------------------");
        log::info("touchDeltaMag:" + toText(curMag));
        log::info("deltaMagnitudeDiff:" + toText(deltaMagnitudeDiff));
        log::info("touchZero.position:" + toText(p0));
        log::info("touchOne.position:" + toText(p1));
        log::info("touchMode:" + std::string(touchModeName(touchMode)));
    }
    processCamera(deltaMagnitudeDiff);
}

// Expects the object and main camera that update has already checked. With one finger the
// difference is 0, which leaves the scale unchanged in zoom mode.
void AnimationsManager::processCamera(float deltaMagnitudeDiff) {
    Transform& n = mAugmentationObject->transform();
    const Input& input = world().input();
    switch (touchMode) {
        case TouchMode::TM_ZOOM: {
            const Vector3 s = n.localScale();
            auto zoom = [&](float c) {
                // Spreading by 0.1 adds 0.5, so scale 1 becomes 1.5. Each axis is held between 1
                // and 10, so the object cannot shrink below unit scale.
                return std::clamp(c - 5 * deltaMagnitudeDiff, 1.0f, 10.0f);
            };
            n.setLocalScale({zoom(s.x), zoom(s.y), zoom(s.z)});
            break;
        }
        case TouchMode::TM_ROTATE: {
            // The first turn after an arrival on the overlay remembers the rotation it starts
            // from. Later frames apply the accumulated angles to that saved rotation rather than
            // to the last result, so rounding errors do not build up in the pose.
            if (firstTimeRotate) {
                rightInteract = n.right();
                upInteract = n.forward();
                quatSaved = n.localRotation();
                firstTimeRotate = false;
            }
            const Vector2 d = input.getTouch(0).deltaPosition;
            // Ten pixels of drag by the first finger add 1 to the angle.
            rotY += d.x / 10;
            rotX += d.y / 10;
            n.setRotation(Quaternion::identity());
            n.setLocalRotation(quatSaved * Quaternion::AngleAxis(rotY, Vector3::forward()) *
                               Quaternion::AngleAxis(-rotX, Vector3::right()));
            break;
        }
        case TouchMode::TM_PAN: {
            const Vector2 d = input.getTouch(0).deltaPosition;
            panX = d.x / 20;
            panY = d.y / 20;
            Camera* camera = Camera::main(world());
            // Moves along the camera's own axes, so the object follows the finger on screen
            // however it is turned. A drag of 20 pixels moves it by one world unit.
            n.setPosition(n.position() + camera->transform().right() * panX +
                          camera->transform().up() * panY);
            break;
        }
        case TouchMode::TM_NONE:
            break;
    }
}

}  // namespace korvel
