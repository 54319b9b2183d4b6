#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"
#include "platform/vision/one_euro_filter.h"

namespace korvel {
namespace {

// A camera `distance` away from the world origin, turned by `rotation`, looking straight at it.
Pose orbiting(Quaternion rotation, float distance) {
    return {rotation * Vector3{0.0f, 0.0f, -distance}, rotation};
}

// Degrees between the camera's line of sight and the direction of the world origin.
double originOffAxisDegrees(const Pose& camera) {
    const Vector3 seen = Quaternion::Inverse(camera.rotation) * (-camera.position);
    const double cosine = seen.z / seen.magnitude();
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * Mathf::Rad2Deg;
}

TEST(PoseFilter, AJumpOfTheCameraAroundTheTargetKeepsTheTargetWhereBothPosesSeeIt) {
    // Two measurements of one view of the target, as a pose re-found after a bad one gives:
    // both see it straight ahead. Position and turn smoothed apart would aim the camera
    // beside it while the filter catches up.
    const Pose before = orbiting(Quaternion::Euler(60.0f, 0.0f, 0.0f), 60.0f);
    const Pose after = orbiting(Quaternion::Euler(60.0f, 15.0f, 0.0f), 60.0f);
    PoseFilter filter;
    double worst = 0.0;
    Pose last;
    for (int i = 0; i < 40; ++i) {
        last = filter.filter(i < 10 ? before : after, i / 30.0);
        worst = std::max(worst, originOffAxisDegrees(last));
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_LT(Quaternion::Angle(last.rotation, after.rotation), 1.0f);
    EXPECT_LT(Vector3::Distance(last.position, after.position), 1.0f);
}

}  // namespace
}  // namespace korvel
