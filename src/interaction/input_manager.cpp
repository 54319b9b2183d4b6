/*
 * Turns each frame's touches into one current move, a pinch for two fingers or a drag for one,
 * which other behaviours find through Instance. A move is created when a finger lands, updated on
 * later frames and ended once no finger is left. With three or more fingers the current move is
 * left as it is.
 */
#include "interaction/input_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/vector_text.h"
#include "engine/scene/node.h"
#include "interaction/drag_move.h"
#include "interaction/pinch_move.h"

namespace korvel {

namespace {

bool began(const Touch& touch) {
    return touch.phase == TouchPhase::Began;
}

}  // namespace

InputManager* InputManager::Instance(World& world) {
    // The stored instance is reused only if it belongs to the same world; otherwise the scene is
    // searched again, and the result is null if it holds no manager.
    if (InputManager* stored = instance.get(); stored && &stored->world() == &world)
        return stored;
    instance = world.sceneRoot().getComponentInChildren<InputManager>();
    return instance.get();
}

void InputManager::update() {
    const Input& input = world().input();
    const int fingers = input.touchCount();
    if (fingers == 0 && currentMove && currentMove->Status() != MoveStatus::ENDED)
        endMove();
    if (fingers == 2)
        followPinch();
    else if (fingers == 1)
        followDrag();
}

void InputManager::endMove() {
    // The status is set before the pointer is dropped, so anyone still sharing this move can see
    // that it has ended.
    currentMove->setStatus(MoveStatus::ENDED);
    log::info("ENDED MOVE" + currentMove->typeName() + " " +
              toText(currentMove->GetStartPosition()));
    currentMove.reset();
}

void InputManager::followPinch() {
    const Input& input = world().input();
    const Touch t0 = input.getTouch(0);
    const Touch t1 = input.getTouch(1);
    const bool idle = !currentMove || currentMove->Status() == MoveStatus::ENDED;
    // A second finger landing replaces a running drag with a pinch, whereas the first finger
    // counts only when no move is running.
    if ((idle && began(t0)) || began(t1)) {
        currentMove = std::make_shared<PinchMove>(t0, t1);
        log::info("CREATE NEW PINCH MOVE" + toText(currentMove->firstStartPosition));
    }
    if (!currentMove)
        return;
    // Subtracting the deltas gives last frame's positions. The magnitude is the old distance minus
    // the new one, so it is positive when the fingers close: from 100 to 80 gives 20.
    const Vector2 previous0 = t0.position - t0.deltaPosition;
    const Vector2 previous1 = t1.position - t1.deltaPosition;
    currentMove->setMagnitude((previous0 - previous1).magnitude() -
                              (t0.position - t1.position).magnitude());
}

void InputManager::followDrag() {
    const Touch t0 = world().input().getTouch(0);
    const bool idle = !currentMove || currentMove->Status() == MoveStatus::ENDED;
    // Only a finger that has just landed starts a drag. When one finger of a pinch lifts, the
    // pinch therefore stays the current move until the other finger lifts too.
    if (idle && began(t0)) {
        currentMove = std::make_shared<DragMove>(t0);
        log::info("CREATE NEW MOVE" + toText(currentMove->GetStartPosition()));
    }
    if (currentMove)
        currentMove->setDelta(t0.deltaPosition);
}

}  // namespace korvel
