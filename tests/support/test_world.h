#pragma once

#include <chrono>
#include <functional>

#include "engine/core/world.h"
#include "support/log_capture.h"

namespace korvel::testing {

// A world stepped with a fixed frame time, with the log captured.
class TestWorld {
  public:
    explicit TestWorld(float dt = 1.0f / 60.0f) : dt_(dt) {}

    World& world() { return world_; }
    World* operator->() { return &world_; }
    LogCapture& log() { return log_; }
    float dt() const { return dt_; }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            world_.step(dt_);
    }
    // Steps until at least `seconds` of world time have passed since the call.
    void stepFor(double seconds);
    // Steps until `done` holds or `maxFrames` frames ran; returns whether it holds.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 600);
    // Like stepUntil, for work finished by background threads (real HTTP, decoders): while the
    // main-thread queue is empty it waits for a worker to post before the next frame. Gives up
    // after `timeout` of real time.
    bool stepUntilReported(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
    LogCapture log_;
    World world_;
    float dt_;
};

}  // namespace korvel::testing
