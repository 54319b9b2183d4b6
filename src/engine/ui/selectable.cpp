#include "engine/ui/selectable.h"

#include "engine/node.h"
#include "engine/ui/canvas_group.h"

namespace korvel {

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(node());
}

}  // namespace korvel
