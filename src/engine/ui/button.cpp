/*
 * Passes a click on to the bound actions only while interactable.
 */
#include "engine/ui/button.h"

namespace korvel {

void Button::onPointerClick(PointerEventData&) {
    if (isInteractable())
        onClick.invoke();
}

}  // namespace korvel
