#include "app/scene_builder.h"

#include "app/command_line.h"
#include "screens/mode_ra_auto.h"

namespace korvel {

void buildArScene(World& world, const SceneContext& context) {
    buildModeRaAuto(world, context.options.appName);
}

}  // namespace korvel
