/*
 * Decides at launch between moving on after a delay and waiting for the network. start takes one
 * of two paths: online it schedules loadScene, offline it sets needToUseUpdate, and update then
 * polls each frame and loads the scene as soon as the network is back. Cache cleaning starts on
 * both paths.
 */
#include "shell/app_name/splash_timer.h"

#include "ar/content_manager2.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/device.h"
#include "shell/cache_folder.h"

namespace korvel {

void SplashTimer::start() {
    ContentManager2::baseName = appName;
    if (networkReachable()) {
        showPanel(false);
        invoke(
            "loadScene", [this] { loadScene(); }, delay);
    } else {
        logNoNetwork();
        showPanel(true);
        needToUseUpdate = true;
    }
    startRoutine(cleanCache());
}

void SplashTimer::update() {
    if (!needToUseUpdate)
        return;
    if (networkReachable()) {
        showPanel(false);
        needToUseUpdate = false;
        loadScene();
        return;
    }
    showPanel(true);
    logNoNetwork();
}

void SplashTimer::loadScene() {
    world().sceneManager().loadScene(scene);
}

// A world without a Device service counts as offline.
bool SplashTimer::networkReachable() const {
    const auto* device = world().service<Device>();
    return device && device->internetReachability() != NetworkReachability::NotReachable;
}

void SplashTimer::showPanel(bool shown) {
    if (panel)
        panel->setActive(shown);
}

// The first failure is logged at once; later calls stay silent until kNoNetworkLogPeriod has
// passed, because update calls this every frame while offline.
void SplashTimer::logNoNetwork() {
    const double now = static_cast<double>(world().time().unscaledTime());
    if (lastNoNetworkLog_ && now - *lastNoNetworkLog_ < kNoNetworkLogPeriod)
        return;
    lastNoNetworkLog_ = now;
    log::error("Error. Check internet connection!");
}

Routine SplashTimer::cleanCache() {
    if (const auto* folders = world().service<AppFolders>())
        cleanCacheFolder(folders->temporaryCachePath);
    co_await nextFrame();
}

}  // namespace korvel
