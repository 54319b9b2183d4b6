/*
 * Lays out the start screen on one canvas and leaves its behaviour to a SplashTimer. Picture and
 * title go in first, then the no-network panel on top, and the timer last, since it needs the
 * panel's node. From then on the timer decides whether the panel shows and when the next screen
 * loads.
 */
#include "screens/splash.h"

#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "screens/shell_nodes.h"
#include "screens/shell_pictures.h"
#include "screens/shell_texts.h"
#include "screens/ui_nodes.h"
#include "shell/app_name/splash_timer.h"
#include "shell/screen_names.h"

namespace korvel {

void buildSplash(World& world, const std::string& appName) {
    Node& canvas = screenCanvas(world);
    Node& background = shellBackground(canvas, "background");
    Image& splash = picture(background, "splashPicture", splashPicture());
    rect(splash.node(), {0, 0.3f}, {1, 0.85f}, {0, 0}, {-80, 0});
    Label& name = label(background, "title", kShellTexts.menuTitle, 80);
    rect(name.node(), {0, 0.18f}, {1, 0.28f}, {0, 0}, {-80, 0});

    Node& noNetwork = panel(canvas, "panel", {900, 560});
    // Over the splash picture, the panel hides it.
    noNetwork.getComponent<Image>()->color = Color{0.1f, 0.12f, 0.2f, 0.98f};
    Image& sign = picture(noNetwork, "noNetworkPicture", noNetworkPicture());
    rect(sign.node(), {0.5f, 1}, {0.5f, 1}, {0, -150}, {240, 240});
    Label& message = label(noNetwork, "noNetworkText", kShellTexts.noNetwork, 40);
    rect(message.node(), {0, 0.05f}, {1, 0.42f}, {0, 0}, {-80, 0});
    // Hidden from the start, so it does not show before SplashTimer has looked at the network.
    noNetwork.setActive(false);

    auto& timer = canvas.createChild("SplashTimer").addComponent<SplashTimer>();
    timer.appName = appName;
    timer.delay = 2.0f;
    timer.scene = kMainSelectionScreen;
    timer.panel = noNetwork;
}

}  // namespace korvel
