#pragma once

#include <string>

namespace korvel {

class World;

// Builds "Splash": the splash picture, the no-network panel "panel" (hidden while the network
// is reachable) and the SplashTimer that hands `appName` to the AR controller and goes on to
// "Main_Selection" after 2 s.
void buildSplash(World& world, const std::string& appName);

}  // namespace korvel
