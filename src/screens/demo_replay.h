#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// The demonstration mode of "MODE_RA_DEMO": on the simulated AR platform it shows the sample
// poster that holds every kind of layer to the camera, recognised and tracked, and turns the
// camera slowly around it. On another platform the screen is the plain AR screen.
class DemoReplay : public Behaviour {
  public:
    // The sample poster with every placed layer type.
    static constexpr const char* kDemoTarget = "demo-complet";
    static constexpr const char* kDemoTargetName = "Affiche complète";

    float recogniseAfter = 1.0f;
    // Degrees the camera turns to each side, and seconds of one swing.
    float swingDegrees = 12.0f;
    float swingSeconds = 8.0f;

    void start() override;
    void update() override;

  private:
    bool shown_ = false;
};

}  // namespace korvel
