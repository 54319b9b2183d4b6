#include "app/scene_builder.h"

#include "app/command_line.h"
#include "screens/ar_ui_layer.h"
#include "screens/effects_demo.h"
#include "screens/mode_ra_auto.h"

namespace korvel {

void buildArScene(World& world, const SceneContext& context) {
    if (context.options.screen == kEffectsDemoScreen) {
        buildEffectsDemo(world);
        return;
    }
    const ArScreen screen = buildModeRaAuto(world, context.options.appName);
    // The terms at the first launch, the tutorial, the menu and the credits around the AR view.
    buildArUiLayer(world, *screen.canvas);
}

}  // namespace korvel
