#pragma once

#include "engine/scene/component.h"

namespace korvel {

// Clips the nodes below it to this node's rectangle: they are drawn, and hit, only inside it.
class Mask : public Cloneable<Mask> {
  public:
    // Whether the graphic of the mask's own node is drawn too.
    bool showMaskGraphic = true;
};

}  // namespace korvel
