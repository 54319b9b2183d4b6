/*
 * Switches between three page nodes by activating one and deactivating the others; the remaining
 * handlers load a screen or open the address.
 */
#include "shell/tuto_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/browser.h"
#include "shell/screen_names.h"

namespace korvel {

void TutoManager::start() {
    show(demo1);
}

void TutoManager::gotoDemo2() {
    show(demo2);
}

void TutoManager::gotoDemo3() {
    show(demo3);
}

void TutoManager::backToMenu() {
    world().sceneManager().loadScene(kMainSelectionScreen);
}

void TutoManager::launchAR_AUTO() {
    world().sceneManager().loadScene(kModeRaAutoScreen);
}

void TutoManager::launchURL() {
    if (auto* browser = world().service<Browser>())
        browser->openUrl(url);
    else
        log::error("TutoManager: no browser to open " + url);
}

void TutoManager::show(const Ref<Node>& page) {
    // Pages are compared by node, and unset ones are skipped. Showing an unset page therefore
    // hides the other two: without demo2, gotoDemo2() leaves no page active.
    for (const Ref<Node>* each : {&demo1, &demo2, &demo3})
        if (*each)
            (*each)->setActive(each->get() == page.get());
}

}  // namespace korvel
