/*
 * Loads the splash screen when its single method is called.
 */
#include "shell/permissions.h"

#include "engine/core/world.h"
#include "shell/screen_names.h"

namespace korvel::shell {

void Permissions::LoadScene() {
    world().sceneManager().loadScene(kSplashScreen);
}

}  // namespace korvel::shell
