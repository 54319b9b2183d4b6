/*
 * Copies the stored message into the label, at start and again at each call of init.
 */
#include "game/pano_error.h"

#include "engine/ui/label.h"

namespace korvel {

void PanoError::start() {
    init();
}

void PanoError::init() {
    if (ui_errorMsg)
        ui_errorMsg->setText(errorMsg);
}

}  // namespace korvel
