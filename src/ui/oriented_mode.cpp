/*
 * Switches the parts of one menu layout on or off together and passes the menu's state to the
 * icon's animator as four flags; an empty reference to a part is skipped.
 */
#include "ui/oriented_mode.h"

#include "engine/scene/node.h"

namespace korvel {

void OrientedMode::SetActive(bool active) const {
    if (toggleMenuButtonStyle)
        toggleMenuButtonStyle->node().setActive(active);
    if (iconMenu)
        iconMenu->node().setActive(active);
    if (menuBody)
        menuBody->node().setActive(active);
}

void OrientedMode::setIcon(bool opened, bool opening, bool closed, bool closing) const {
    if (!iconMenu)
        return;
    iconMenu->setBool("Opened", opened);
    iconMenu->setBool("Opening", opening);
    iconMenu->setBool("Closed", closed);
    iconMenu->setBool("Closing", closing);
}

}  // namespace korvel
