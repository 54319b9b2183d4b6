#include "widgets/content_widgets.h"

#include "engine/core/log.h"
#include "engine/scene/node.h"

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
