#include "platform/vision/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace korvel {

namespace {

double smoothingFactor(double cutoff, double dt) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

// Position in world units (the marker is 32 wide); rotation as unit quaternion components.
// The speed terms open the filter fully at a slow hand movement (a few centimetres or degrees a
// second) while the sensor noise of a still camera stays near the resting cut-off.
constexpr OneEuroFilter::Settings kPosition{1.0, 0.4, 1.0};
constexpr OneEuroFilter::Settings kRotation{1.0, 40.0, 1.0};

}  // namespace

double OneEuroFilter::filter(double value, double time) {
    if (!initialised_ || !(time > previousTime_)) {
        if (!initialised_) {
            value_ = value;
            derivative_ = 0.0;
        }
        initialised_ = true;
        previousTime_ = time;
        return value_;
    }
    const double dt = time - previousTime_;
    previousTime_ = time;
    const double rawDerivative = (value - value_) / dt;
    derivative_ += smoothingFactor(settings_.derivativeCutoff, dt) * (rawDerivative - derivative_);
    const double cutoff = settings_.minCutoff + settings_.beta * std::fabs(derivative_);
    value_ += smoothingFactor(cutoff, dt) * (value - value_);
    return value_;
}

PoseFilter::PoseFilter()
    : position_{OneEuroFilter(kPosition), OneEuroFilter(kPosition), OneEuroFilter(kPosition)},
      rotation_{OneEuroFilter(kRotation), OneEuroFilter(kRotation), OneEuroFilter(kRotation),
                OneEuroFilter(kRotation)} {}

void PoseFilter::reset() {
    for (auto& f : position_)
        f.reset();
    for (auto& f : rotation_)
        f.reset();
    hasPrevious_ = false;
}

Pose PoseFilter::filter(const Pose& pose, double time) {
    // The world as the camera sees it is smoothed rather than the camera in the world: there a
    // turn of the camera moves its position by the turn times the distance, and the two,
    // smoothed apart, would put the target far from where either measurement saw it.
    Quaternion q = Quaternion::Inverse(pose.rotation);
    const Vector3 p = -(q * pose.position);
    if (hasPrevious_ && Quaternion::Dot(q, previous_) < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    const Vector3 position{static_cast<float>(position_[0].filter(p.x, time)),
                           static_cast<float>(position_[1].filter(p.y, time)),
                           static_cast<float>(position_[2].filter(p.z, time))};
    Quaternion filtered{static_cast<float>(rotation_[0].filter(q.x, time)),
                        static_cast<float>(rotation_[1].filter(q.y, time)),
                        static_cast<float>(rotation_[2].filter(q.z, time)),
                        static_cast<float>(rotation_[3].filter(q.w, time))};
    previous_ = filtered.normalized();
    hasPrevious_ = true;
    Pose out;
    out.rotation = Quaternion::Inverse(previous_);
    out.position = -(out.rotation * position);
    return out;
}

}  // namespace korvel
