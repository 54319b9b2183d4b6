#pragma once

#include "interaction/move.h"

namespace korvel {

// A two-finger move. Its start position is the point half the finger spacing beyond the first
// finger, away from the second.
class PinchMove : public Move {
  public:
    PinchMove(const Touch& firstTouch, const Touch& secondTouch);

    Vector2 GetStartPosition() const override;
    std::string typeName() const override { return "PinchMove"; }
};

}  // namespace korvel
