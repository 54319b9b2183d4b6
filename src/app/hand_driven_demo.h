#pragma once

#include "engine/scene/behaviour.h"
#include "platform/ar_platform.h"

namespace korvel {

class SimulatedArPlatform;

// The simulated camera driven by hand, when no script drives it: R recognises the demo poster
// and finds it in view, L loses it, F finds it again, the left and right arrows move the camera
// sideways and the up and down arrows bring it nearer or farther. Keys typed into a text field
// are the field's.
class HandDrivenDemo : public Behaviour {
  public:
    // `platform` must outlive the behaviour.
    SimulatedArPlatform* platform = nullptr;

    // Straight above the poster, which it sees whole with a margin in a landscape or a 4:3
    // window.
    static Pose framingPose();

    void start() override;
    void update() override;

  private:
    bool typing() const;

    float sideways_ = 0.0f;
    float height_ = 0.0f;
};

// The poster with every kind of layer of the sample content.
inline constexpr const char* kDemoPosterId = "demo-complet";
inline constexpr const char* kDemoPosterName = "Affiche complète";

}  // namespace korvel
