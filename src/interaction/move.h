#pragma once

#include <string>

#include "engine/core/input.h"
#include "engine/math/vector.h"
#include "interaction/move_status.h"

namespace korvel {

// One gesture followed by the recogniser from its first finger to the lifting of the last: a
// one-finger drag or a two-finger pinch. Its users read `Delta` (the first finger's movement in
// the last frame) or `Magnitude` (the spread change of the last frame), in pixels.
class Move {
  public:
    explicit Move(const Touch& touch);
    virtual ~Move() = default;

    MoveStatus Status() const { return status; }
    void setStatus(MoveStatus value) { status = value; }
    float Magnitude() const { return magnitude; }
    void setMagnitude(float value) { magnitude = value; }
    Vector2 Delta() const { return delta; }
    void setDelta(Vector2 value) { delta = value; }

    virtual Vector2 GetStartPosition() const { return firstStartPosition; }
    // The kind's name, as the recogniser's log lines give it.
    virtual std::string typeName() const = 0;

    MoveStatus status = MoveStatus::STARTED;
    Touch firstTouch;
    Vector2 firstStartPosition;
    Touch secondTouch;
    Vector2 secondStartPosition;
    float magnitude = 0.0f;
    Vector2 delta;
};

}  // namespace korvel
