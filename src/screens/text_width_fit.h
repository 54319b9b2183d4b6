#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// Keeps the 3D text of its node within `maxWidth` units of the node's plane, whatever text it is
// given: a long line gets a smaller character size, never above `maxCharacterSize`.
class TextWidthFit : public Cloneable<TextWidthFit, Behaviour> {
  public:
    float maxWidth = 1.0f;
    float maxCharacterSize = 1.0f;

    void apply();

    void lateUpdate() override { apply(); }
};

}  // namespace korvel
