#pragma once

#include <chrono>
#include <functional>

namespace korvel {

// Holds the main loop to a number of frames a second by sleeping out what is left of each
// frame's share. A loop that falls behind by more than a frame starts counting again from now
// instead of rushing to catch up.
class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // 0 frames a second: no pacing.
    explicit FramePacer(int framesPerSecond);

    int framesPerSecond() const { return framesPerSecond_; }
    // Called once a frame, after it was presented. `until` does the waiting when given (a window
    // waits for its events, so that input wakes it early); else the pacer sleeps.
    void wait(const std::function<void(Clock::time_point)>& until = {});

  private:
    int framesPerSecond_;
    Clock::duration period_{};
    Clock::time_point next_{};
};

}  // namespace korvel
