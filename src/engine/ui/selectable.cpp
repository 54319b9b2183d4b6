/*
 * Works out whether a control may react, and keeps a pressed flag that is decided once at pointer
 * down and cleared at pointer up.
 */
#include "engine/ui/selectable.h"

#include "engine/scene/node.h"
#include "engine/ui/canvas_group.h"

namespace korvel {

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(node());
}

void Selectable::onPointerDown(PointerEventData&) {
    pressed_ = isInteractable();
}

void Selectable::onPointerUp(PointerEventData&) {
    pressed_ = false;
}

void Selectable::onDisable() {
    pressed_ = false;
}

}  // namespace korvel
