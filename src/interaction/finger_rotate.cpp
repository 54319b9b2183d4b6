/*
 * Polls the input manager's current move every frame and turns the target only while that move is
 * a one-finger drag. Each drag step is added to two running angles, and the target's rotation is
 * rebuilt from those angles rather than from its previous rotation.
 */
#include "interaction/finger_rotate.h"

#include "engine/math/mathf.h"
#include "interaction/drag_move.h"
#include "interaction/input_manager.h"

namespace korvel {

namespace {

constexpr float kLowestTilt = -90.0f;
constexpr float kHighestTilt = 40.0f;

}  // namespace

void FingerRotate::start() {
    if (!target)
        target = node();
    Reset();
}

void FingerRotate::Reset() {
    rotX = rotY = horizontalDelta = verticalDelta = rotX_final = rotY_final = 0.0f;
    if (target)
        target->transform().setLocalRotation(Quaternion::identity());
    isRotating = false;
    lastMousePosition = Vector3::zero();
}

void FingerRotate::update() {
    InputManager* recogniser = InputManager::Instance(world());
    const Move* move = recogniser ? recogniser->currentMove.get() : nullptr;
    // The cast gives null for a missing manager, for no move and for a pinch alike, so each of
    // these disarms the drag.
    if (!dynamic_cast<const DragMove*>(move)) {
        isRotating = false;
        return;
    }
    // The first frame of a drag only arms.
    if (!isRotating) {
        isRotating = true;
        return;
    }
    turn(move->Delta());
}

void FingerRotate::turn(Vector2 drag) {
    horizontalDelta = drag.x;
    verticalDelta = drag.y;
    rotX = inverseAxis ? -drag.x : drag.x;
    rotY = inverseAxis ? drag.y : -drag.y;
    rotX_final += rotX;
    // The running angle itself is clamped, so a drag past the limit stores no excess: 35 plus 10
    // gives 40, and moving back by 5 gives 35 at once.
    rotY_final = Mathf::Clamp(rotY_final + rotY, kLowestTilt, kHighestTilt);
    if (!target)
        return;
    Transform& t = target->transform();
    // Starting from identity keeps roll from building up over many small turns. The order matters:
    // tilt first, then the turn about the already tilted up axis. rotateX and rotateY name the
    // drag direction, not the axis turned about.
    t.setLocalRotation(Quaternion::identity());
    if (rotateY)
        t.Rotate({rotY_final, 0, 0}, Transform::Space::Self);
    if (rotateX)
        t.Rotate({0, rotX_final, 0}, Transform::Space::Self);
}

}  // namespace korvel
