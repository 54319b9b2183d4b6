/*
 * Connects the node's button to the browser service at start; the browser is looked up at each
 * click.
 */
#include "shell/open_url.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "platform/browser.h"

namespace korvel {

void OpenURL::start() {
    auto* button = getComponent<Button>();
    // Without a button nothing is connected, but OpenUrl() can still be called directly.
    if (!button) {
        log::warning("OpenURL on " + node().name() + ": no button on its node");
        return;
    }
    openUrlButton = *button;
    button->onClick.add(*this, [this] { OpenUrl(); });
}

void OpenURL::OpenUrl() {
    if (auto* browser = world().service<Browser>())
        browser->openUrl(url);
    else
        log::error("OpenURL: no browser to open " + url);
}

}  // namespace korvel
