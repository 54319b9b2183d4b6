#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_handlers.h"

namespace korvel {

// Base of the controls the user operates (buttons, toggles, sliders, scroll bars, text fields).
// A control reacts only while it is interactable, enabled and every canvas group above it lets
// controls react. A control takes the presses made on it (and on the nodes below it that do not
// take them), so that a click reaches it rather than a panel above it.
class Selectable : public Behaviour, public PointerDownHandler, public PointerUpHandler {
  public:
    Selectable() = default;
    Selectable(const Selectable& other)
        : Behaviour(other), interactable(other.interactable), targetGraphic(other.targetGraphic) {}

    bool interactable = true;
    // The graphic that shows the control's state (tinted by the renderer when it cannot react).
    Ref<Graphic> targetGraphic;

    bool isInteractable() const;
    // Held down by a pointer that pressed it while it could react.
    bool isPressed() const { return pressed_; }

    void onPointerDown(PointerEventData& data) override;
    void onPointerUp(PointerEventData& data) override;
    void onDisable() override;

  private:
    bool pressed_ = false;
};

}  // namespace korvel
