#include "widgets/action_content.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "platform/browser.h"

namespace korvel {

void ActionContent::awake() {
    KorvelWidget::awake();
    if (imagePlane) {
        elementCollider = imagePlane->node().getComponent<Collider>();
        imagePlane->node().setActive(false);
    }
}

void ActionContent::OnLoadImageFinish() {
    KorvelWidget::OnLoadImageFinish();
    FinishLoadContent();
}

void ActionContent::TriggerAction() {
    log::info("<color=red>TriggerAction </color>");
    AddEventOnContent(1);
    // Only the platform's browser opens links, and only the kinds it knows (web, mail,
    // telephone): a link of another kind, or none, is refused like a link the system refuses.
    Browser* browser = world().service<Browser>();
    if (!browser || !isOpenableUrl(widgetUrl) || !browser->openUrl(widgetUrl)) {
        log::info("<color=red>TriggerAction probleme</color>");
        if (errorOccurFlag)
            errorOccurFlag->setActive(true);
    }
}

}  // namespace korvel
