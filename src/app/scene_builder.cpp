#include "app/scene_builder.h"

#include <algorithm>
#include <iterator>

#include "app/command_line.h"
#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "screens/ar_ui_layer.h"
#include "screens/effects_demo.h"
#include "screens/main_selection.h"
#include "screens/mode_credits.h"
#include "screens/mode_ra_auto.h"
#include "screens/mode_ra_demo.h"
#include "screens/permission_screen.h"
#include "screens/scanning_hint.h"
#include "screens/splash.h"
#include "shell/screen_names.h"

namespace korvel {

namespace {

struct ScreenEntry {
    std::string_view name;
    void (*build)(World& world, const SceneContext& context);
};

constexpr ScreenEntry kScreens[] = {
    {kPermissionScreen, [](World& world, const SceneContext&) { buildPermissionScreen(world); }},
    {kSplashScreen,
     [](World& world, const SceneContext& context) {
         buildSplash(world, context.options.appName);
     }},
    {kMainSelectionScreen, [](World& world, const SceneContext&) { buildMainSelection(world); }},
    {kModeRaAutoScreen,
     [](World& world, const SceneContext& context) {
         const ArScreen screen = buildModeRaAuto(world, context.options.appName);
         // Without a script the simulated camera follows the keys the hint names. Built first,
         // so that the terms, the tutorial and the menu's sections cover it.
         if (context.options.ar == ArBackend::Simulated && context.options.arScript.empty())
             buildScanningHint(*screen.canvas, *screen.manager);
         // The terms at the first launch, the tutorial, the menu and the credits around the AR
         // view.
         buildArUiLayer(world, *screen.canvas);
     }},
    {kModeRaDemoScreen,
     [](World& world, const SceneContext& context) {
         buildModeRaDemo(world, context.options.appName);
     }},
    {kModeCreditsScreen, [](World& world, const SceneContext&) { buildModeCredits(world); }},
    {kEffectsDemoScreen, [](World& world, const SceneContext&) { buildEffectsDemo(world); }},
};

void loadFirst(World& world, const SceneContext& context, std::string_view first) {
    SceneManager& scenes = world.sceneManager();
    for (const ScreenEntry& screen : kScreens)
        scenes.registerScene(std::string(screen.name),
                             [context, build = screen.build](World& w) { build(w, context); });
    scenes.loadScene(first);
    // Built now, not at the end of the first frame: the first frame already shows it.
    scenes.endOfFrame();
}

}  // namespace

bool isKnownScreen(std::string_view name) {
    return std::ranges::find(kScreens, name, &ScreenEntry::name) != std::end(kScreens);
}

std::string knownScreenNames() {
    std::string names;
    for (const ScreenEntry& screen : kScreens) {
        if (!names.empty())
            names += ", ";
        names += screen.name;
    }
    return names;
}

void startScreens(World& world, const SceneContext& context) {
    const std::string first =
        context.options.screen.empty() ? kPermissionScreen : context.options.screen;
    // Past the splash, the AR controller still gets the application name it would hand over.
    if (first != kPermissionScreen && first != kSplashScreen)
        ContentManager2::baseName = context.options.appName;
    loadFirst(world, context, first);
}

void buildArScene(World& world, const SceneContext& context) {
    const std::string first =
        context.options.screen.empty() ? kModeRaAutoScreen : context.options.screen;
    loadFirst(world, context, first);
}

}  // namespace korvel
