#pragma once

#include "interaction/move.h"

namespace korvel {

// A one-finger move.
class DragMove : public Move {
  public:
    explicit DragMove(const Touch& touch) : Move(touch) {}

    std::string typeName() const override { return "DragMove"; }
};

}  // namespace korvel
