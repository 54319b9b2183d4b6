/*
 * Puts an address through three checks in turn, that it is not empty, that its scheme may be
 * opened and that a browser service exists, before the browser's own answer becomes the result.
 */
#include "game/open_in_browser.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/browser.h"

namespace korvel {

bool openInBrowser(World& world, const std::string& url) {
    if (url.empty()) {
        log::warning("No address to open");
        return false;
    }
    if (!isOpenableUrl(url)) {
        log::warning("Address not opened (only http, https, mailto and tel): " + url);
        return false;
    }
    Browser* browser = world.service<Browser>();
    if (!browser) {
        log::warning("No browser to open " + url);
        return false;
    }
    return browser->openUrl(url);
}

}  // namespace korvel
