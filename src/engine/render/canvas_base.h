#pragma once

#include "engine/scene/component.h"

namespace korvel {

// Base of the UI canvas, so that engine code (e.g. setRenderingEnabledBelow) can switch canvases
// on and off without depending on the UI module.
class CanvasBase : public Component {
  public:
    CanvasBase() = default;
    CanvasBase(const CanvasBase& other) = default;
};

}  // namespace korvel
