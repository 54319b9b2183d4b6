#pragma once

#include <string>

#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

class ClippingPlane;
class World;

// The "Effects_Demo" screen's driver: brings the sample model from the content server under
// `model`, then cuts it with `plane`, which sweeps up and down through it.
class EffectsDemo : public Behaviour {
  public:
    Ref<Node> model;
    Ref<ClippingPlane> plane;
    float sweepLow = 0.0f;
    float sweepHigh = 2.0f;
    float sweepSeconds = 4.0f;

    void start() override;
    void update() override;

  private:
    Routine loadModel();
    double sweepTime_ = 0.0;
};

// Screen "Effects_Demo": the sample model cut by a moving clipping plane, and a row of cubes
// going into the distance under the camera's deferred fog.
void buildEffectsDemo(World& world);

inline constexpr const char* kEffectsDemoScreen = "Effects_Demo";

}  // namespace korvel
