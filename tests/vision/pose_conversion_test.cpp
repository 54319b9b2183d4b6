#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/simulated/simulated_ar_platform.h"
#include "platform/vision/pose_conversion.h"
#include "platform/vision/tracking_hysteresis.h"

namespace korvel {
namespace {

TEST(PoseConversion, TheUprightViewFromAboveIsTheMarkerStraightAheadOfTheCamera) {
    // The interface's reference view: a camera above the marker looking down, up along -z.
    const Pose above = SimulatedArPlatform::defaultPose();
    const MarkerPose marker = markerPoseFromCamera(above, 0.2);
    const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(marker.rotation[i], identity[i], 1e-5) << i;
    EXPECT_NEAR(marker.translation[0], 0.0, 1e-6);
    EXPECT_NEAR(marker.translation[1], 0.0, 1e-6);
    EXPECT_NEAR(marker.translation[2], 0.2 * above.position.y / kTargetWorldWidth, 1e-6);
}

TEST(PoseConversion, CameraPosesSurviveTheRoundTripThroughTheMarkerFrame) {
    const std::vector<Pose> poses = {
        {{0, 26, 0}, Quaternion::Euler(90, 180, 0)},
        {{10, 40, -30}, Quaternion::Euler(50, 160, 10)},
        {{-20, 15, 25}, Quaternion::Euler(35, 140, -25)},
        {{5, 60, 5}, Quaternion::Euler(80, 90, 0)},
    };
    for (const Pose& p : poses) {
        for (const double width : {0.2, 1.5}) {
            const Pose back = cameraPoseInWorld(markerPoseFromCamera(p, width), width);
            EXPECT_LT(positionError(back, p), 1e-3);
            EXPECT_LT(rotationErrorDegrees(back, p), 0.05);
        }
    }
}

TEST(PoseConversion, AMarkerCornerSeenByTheCameraLiesWhereTheWorldPutsIt) {
    // The picture's top-left corner (marker frame (-w/2, -h/2, 0)) is at world (+16, 0, -12)
    // for a 0.2 x 0.15 marker: its left edge towards +x, its top edge towards -z.
    const Pose camera{{7, 30, 9}, Quaternion::Euler(70, 200, 5)};
    const MarkerPose marker = markerPoseFromCamera(camera, 0.2);
    const double X = -0.1, Y = -0.075;
    const auto& r = marker.rotation;
    const auto& t = marker.translation;
    // The corner in OpenCV camera axes (x right, y down, z forward), in world units.
    const double s = kTargetWorldWidth / 0.2;
    const Vector3 seen{static_cast<float>((r[0] * X + r[1] * Y + t[0]) * s),
                       static_cast<float>(-(r[3] * X + r[4] * Y + t[1]) * s),
                       static_cast<float>((r[6] * X + r[7] * Y + t[2]) * s)};
    const Vector3 world = camera.position + camera.rotation * seen;
    EXPECT_NEAR(world.x, 16.0f, 1e-3f);
    EXPECT_NEAR(world.y, 0.0f, 1e-3f);
    EXPECT_NEAR(world.z, -12.0f, 1e-3f);
}

TEST(TrackingHysteresis, ChangesOnlyAfterEnoughPicturesInARow) {
    struct Case {
        const char* sightings;  // '1' seen, '0' not
        const char* changes;    // 'F' found, 'L' lost, '.' nothing
    };
    const Case cases[] = {
        {"11111", ".F..."},     {"1011", "...F"},         {"110111", ".F...."},
        {"1100001", ".F...L."}, {"11000011", ".F...L.F"}, {"0000", "...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sightings);
        TrackingHysteresis h(2, 4);
        std::string changes;
        for (const char* s = c.sightings; *s; ++s) {
            const std::optional<bool> change = h.update(*s == '1');
            changes += change ? (*change ? 'F' : 'L') : '.';
        }
        EXPECT_EQ(changes, c.changes);
    }
}

}  // namespace
}  // namespace korvel
