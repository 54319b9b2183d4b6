/*
 * Recognises the sample target after a delay and then swings the simulated camera's yaw each
 * frame; `shown_` holds the swing back until the recognition has run.
 */
#include "screens/demo_replay.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {

namespace {

// Null both without an AR platform and with another kind, as dynamic_cast passes null through.
SimulatedArPlatform* simulated(const World& world) {
    return dynamic_cast<SimulatedArPlatform*>(world.service<ArPlatform>());
}

}  // namespace

void DemoReplay::start() {
    if (!simulated(world())) {
        log::warning(
            "Demonstration mode: the demonstration plays on the simulated AR platform "
            "only; scan a marker instead");
        return;
    }
    invoke(
        "recognise",
        [this] {
            if (auto* ar = simulated(world())) {
                ar->recognise(kDemoTarget, kDemoTargetName);
                ar->found();
                shown_ = true;
            }
        },
        recogniseAfter);
}

void DemoReplay::update() {
    auto* ar = simulated(world());
    // A period of zero would divide by zero below.
    if (!shown_ || !ar || swingSeconds <= 0.0f)
        return;
    // The camera stays above the poster, looking down, and turns about the vertical as a hand
    // would.
    const float phase = 2.0f * std::numbers::pi_v<float> * world().time().time() / swingSeconds;
    Pose pose = SimulatedArPlatform::defaultPose();
    // With the defaults, phase is pi/2 two seconds into an 8-second swing, so the yaw reaches 180
    // + 12 = 192 degrees.
    pose.rotation = Quaternion::Euler(90.0f, 180.0f + swingDegrees * std::sin(phase), 0.0f);
    ar->setPose(pose);
}

}  // namespace korvel
