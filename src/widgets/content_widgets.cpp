#include "widgets/content_widgets.h"

#include "engine/log.h"
#include "engine/node.h"

namespace korvel {

void TappableWidget::TriggerAction() {
    log::info("Widget " + bddid + " tapped");
}

void Click3D::close() {
    if (container)
        container->setActive(true);
    if (faceContainer)
        faceContainer->setActive(false);
    isDownloading = false;
    if (fullScreenObject)
        fullScreenObject->setActive(false);
}

}  // namespace korvel
