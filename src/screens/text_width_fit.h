#pragma once

#include <string>

#include "engine/scene/behaviour.h"

namespace korvel {

// Keeps the 3D text of its node within `maxWidth` units of the node's plane, whatever text it is
// given: a one-line text too long for the width is broken into two lines at the space nearest
// its middle, and a line still too long gets a smaller character size, never above
// `maxCharacterSize`.
class TextWidthFit : public Cloneable<TextWidthFit, Behaviour> {
  public:
    float maxWidth = 1.0f;
    float maxCharacterSize = 1.0f;

    void apply();

    void lateUpdate() override { apply(); }

  private:
    // The text as given, and the form this behaviour put in its place.
    std::string given_;
    std::string shown_;
};

}  // namespace korvel
