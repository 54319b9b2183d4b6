#pragma once

namespace korvel {

class World;

// Builds the permission screen, the first screen: its gate (CheckPermissions) goes on to
// "Splash" at once after the first launch; at the first launch it explains what korvel asks
// for, and its continue button "LoadScene" goes on to "Splash".
void buildPermissionScreen(World& world);

}  // namespace korvel
