#pragma once

#include "engine/ui/action_list.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/selectable.h"

namespace korvel {

// Runs its click actions when a pointer is pressed and released on it while it is interactable.
class Button : public Cloneable<Button, Selectable>, public PointerClickHandler {
  public:
    ActionList onClick;

    void onPointerClick(PointerEventData& data) override;
};

}  // namespace korvel
