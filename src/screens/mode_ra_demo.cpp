/*
 * Builds the AR screen first, because the UI around it is placed on the canvas which that call
 * returns.
 */
#include "screens/mode_ra_demo.h"

#include "engine/core/world.h"
#include "screens/ar_ui_layer.h"
#include "screens/demo_replay.h"
#include "screens/mode_ra_auto.h"

namespace korvel {

void buildModeRaDemo(World& world, const std::string& appName) {
    const ArScreen screen = buildModeRaAuto(world, appName);
    buildArUiLayer(world, *screen.canvas);
    world.createNode("DemoReplay").addComponent<DemoReplay>();
}

}  // namespace korvel
