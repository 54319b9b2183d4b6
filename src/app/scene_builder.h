#pragma once

#include <string>
#include <string_view>

namespace korvel {

class AppServices;
class World;
struct AppOptions;

// What the app hands the builders of its screens: the command line (with its
// --set KEY=VALUE scene values in `options.values` and the first screen's name in
// `options.screen`) and the services registered with the world.
struct SceneContext {
    const AppOptions& options;
    AppServices& services;
};

// The screens korvel moves between, in one table: the permission screen (where korvel starts),
// "Splash", "Main_Selection", "MODE_RA_AUTO", "MODE_RA_DEMO", "MODE_Credits" and
// "Effects_Demo".
bool isKnownScreen(std::string_view name);
// "Permissions, Splash, ...": the names, for messages.
std::string knownScreenNames();

// Registers every screen by name with the world's scene manager and builds `options.screen` at
// once, the permission screen without it. Started elsewhere than the splash, the AR controller
// still gets the application name, as the splash would hand it over.
void startScreens(World& world, const SceneContext& context);

// Registers the screens as startScreens does and builds `options.screen`, the AR screen with the
// UI around it (first launch and terms, tutorial, burger menu, credits) without it. The AR
// camera is a node tagged "MainCamera" holding a Camera and the ArSession behaviour; after the
// builder returns, the app adds the camera picture behind that camera (ArCameraFeed).
void buildArScene(World& world, const SceneContext& context);

}  // namespace korvel
