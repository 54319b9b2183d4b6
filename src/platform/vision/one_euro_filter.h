#pragma once

#include "platform/ar_platform.h"

namespace korvel {

// One-Euro filter: a low-pass filter whose cut-off rises with the speed of the signal, so that
// a still pose does not jitter and a moving one does not lag.
class OneEuroFilter {
  public:
    struct Settings {
        double minCutoff = 1.0;  // Hz, at rest
        double beta = 0.0;       // cut-off increase per unit of speed
        double derivativeCutoff = 1.0;
    };

    explicit OneEuroFilter(Settings settings) : settings_(settings) {}

    double filter(double value, double time);
    void reset() { initialised_ = false; }

  private:
    Settings settings_;
    bool initialised_ = false;
    double previousTime_ = 0.0;
    double value_ = 0.0;
    double derivative_ = 0.0;
};

// Smooths camera poses: the world's position and turn as the camera sees them, each axis and
// each quaternion component (kept on the same hemisphere as the previous one) through a
// One-Euro filter.
class PoseFilter {
  public:
    PoseFilter();

    Pose filter(const Pose& pose, double time);
    void reset();

  private:
    OneEuroFilter position_[3];
    OneEuroFilter rotation_[4];
    Quaternion previous_;
    bool hasPrevious_ = false;
};

}  // namespace korvel
