#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/ui/graphic.h"

namespace korvel {

// Base of the controls the user operates (buttons, toggles, sliders, scroll bars, text fields).
// A control reacts only while it is interactable, enabled and every canvas group above it lets
// controls react.
class Selectable : public Behaviour {
  public:
    Selectable() = default;
    Selectable(const Selectable& other) = default;

    bool interactable = true;
    // The graphic that shows the control's state (tinted by the renderer when it cannot react).
    Ref<Graphic> targetGraphic;

    bool isInteractable() const;
};

}  // namespace korvel
