#pragma once

namespace korvel {

class AppServices;
class World;
struct AppOptions;

// What the app hands the builder of its first screen: the command line (with its
// --set KEY=VALUE scene values in `options.values` and the first screen's name in
// `options.screen`) and the services registered with the world.
struct SceneContext {
    const AppOptions& options;
    AppServices& services;
};

// Builds the AR screen with the UI around it (first launch and terms, tutorial, burger menu,
// credits) into `world` (an empty scene with its services registered). The AR
// camera is a node tagged "MainCamera" holding a Camera and the ArSession behaviour; after the
// builder returns, the app adds the camera picture behind that camera (ArCameraFeed).
void buildArScene(World& world, const SceneContext& context);

}  // namespace korvel
