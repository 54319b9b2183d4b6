/*
 * Runs once as the permission screen awakes and either leaves for the splash screen or records
 * that the screen was shown.
 */
#include "shell/check_permissions.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/settings.h"
#include "shell/screen_names.h"

namespace korvel {

void CheckPermissions::awake() {
    auto* settings = world().service<Settings>();
    if (!settings) {
        log::error("CheckPermissions: no settings; the permission screen stays");
        return;
    }
    // Only the key's presence counts: a stored 0 would skip the screen too.
    if (settings->hasKey(kPermissionsDoneKey)) {
        world().sceneManager().loadScene(kSplashScreen);
        return;
    }
    settings->setInt(kPermissionsDoneKey, 1);
    settings->save();
}

}  // namespace korvel
