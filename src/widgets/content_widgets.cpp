/*
 * Gives widgets without their own tap handling a logged tap.
 */
#include "widgets/content_widgets.h"

#include "engine/core/log.h"
#include "engine/scene/node.h"

namespace korvel {

void TappableWidget::TriggerAction() {
    log::info("Widget " + bddid + " tapped");
}

}  // namespace korvel
