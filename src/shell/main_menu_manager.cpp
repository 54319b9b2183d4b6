/*
 * Each handler asks the world's scene manager for one fixed screen; the class keeps no state, so
 * the handlers depend on no order of calls.
 */
#include "shell/main_menu_manager.h"

#include "engine/core/world.h"
#include "shell/screen_names.h"

namespace korvel {

void MainMenuManager::launchCredit() {
    world().sceneManager().loadScene(kModeCreditsScreen);
}

void MainMenuManager::launchAR_AUTO() {
    world().sceneManager().loadScene(kModeRaAutoScreen);
}

void MainMenuManager::launchAR_DEMO() {
    world().sceneManager().loadScene(kModeRaDemoScreen);
}

void MainMenuManager::launch_MainMenu() {
    world().sceneManager().loadScene(kMainSelectionScreen);
}

}  // namespace korvel
