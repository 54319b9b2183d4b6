/*
 * Copies the stored message into the label and hands the reward's address to the system browser
 * when asked.
 */
#include "game/pano_gagne.h"

#include "engine/ui/label.h"
#include "game/open_in_browser.h"

namespace korvel {

void PanoGagne::start() {
    init();
}

void PanoGagne::init() {
    if (ui_msg)
        ui_msg->setText(msg);
}

void PanoGagne::openGift() {
    openInBrowser(world(), URLtogift);
}

}  // namespace korvel
