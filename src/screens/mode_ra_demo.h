#pragma once

#include <string>

namespace korvel {

class World;

// Builds "MODE_RA_DEMO": the AR screen "MODE_RA_AUTO" with the UI around it, and DemoReplay,
// which shows the simulated AR platform the sample poster that holds every kind of layer.
void buildModeRaDemo(World& world, const std::string& appName);

}  // namespace korvel
