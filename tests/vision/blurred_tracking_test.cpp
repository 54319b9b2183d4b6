#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <string>

#include "platform/vision/pose_conversion.h"
#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Farther than this from where the poster's corners are, content drawn on it visibly slips off.
constexpr double kMaxCornerError = 8.0;  // pixels

// Where a marker pose shows the poster's corners in the camera picture.
std::array<Point2, 4> cornersSeen(const MarkerPose& pose, const CameraIntrinsics& k) {
    const double w = kPosterWidth * 0.5;
    const double h = kPosterWidth * 0.75 * 0.5;
    const double corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    const auto& r = pose.rotation;
    const auto& t = pose.translation;
    std::array<Point2, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = r[0] * corners[i][0] + r[1] * corners[i][1] + t[0];
        const double y = r[3] * corners[i][0] + r[4] * corners[i][1] + t[1];
        const double z = r[6] * corners[i][0] + r[7] * corners[i][1] + t[2];
        out[i] = {static_cast<float>(k.fx * x / z + k.cx), static_cast<float>(k.fy * y / z + k.cy)};
    }
    return out;
}

// Pixels between the corners a camera pose shows and those the true one shows, at worst.
double cornerError(const Pose& camera, const Pose& truth, const CameraIntrinsics& k) {
    const auto a = cornersSeen(markerPoseFromCamera(camera, kPosterWidth), k);
    const auto b = cornersSeen(markerPoseFromCamera(truth, kPosterWidth), k);
    double worst = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        worst = std::max(worst, std::hypot(static_cast<double>(a[i].x) - b[i].x,
                                           static_cast<double>(a[i].y) - b[i].y));
    }
    return worst;
}

SyntheticKeyframe blurred(double time, double distance, double yaw, double pitch, double roll) {
    SyntheticKeyframe k;
    k.time = time;
    k.distance = distance;
    k.yaw = yaw;
    k.pitch = pitch;
    k.roll = roll;
    k.blur = 3.0;
    return k;
}

TEST(BlurredTracking, NoPictureReportedAsTrackedShowsTheCornersMoreThanEightPixelsOff) {
    // Three seconds of a hand-held camera over a poster, blurred with a sigma of 3 pixels: few
    // features survive, so the first recognition and the re-detections find a few dozen points
    // that blur moved, and the followed ones drift. Each path is taken at two lengths, at 30
    // pictures a second both ends included, so that the pictures fall at other places on it.
    struct Motion {
        const char* name;
        std::uint64_t poster;
        SyntheticKeyframe from;
        SyntheticKeyframe to;
    };
    const Motion motions[] = {
        {"pan", 1, blurred(0, 2.0, -15, 20, 0), blurred(1, 2.0, 15, 30, 0)},
        {"pan", 5, blurred(0, 2.0, -15, 20, 0), blurred(1, 2.0, 15, 30, 0)},
        {"roll and back off", 1, blurred(0, 1.8, 10, 25, -10), blurred(1, 2.2, -10, 15, 15)},
        {"roll and back off", 5, blurred(0, 1.8, 10, 25, -10), blurred(1, 2.2, -10, 15, 15)},
    };
    const int lengths[] = {91, 90};
    const auto database = posterDatabase(5);
    for (const int length : lengths) {
        for (Motion m : motions) {
            const std::string path = std::string(m.name) + ", poster " + std::to_string(m.poster) +
                                     ", " + std::to_string(length) + " pictures";
            SCOPED_TRACE(path);
            m.to.time = (length - 1) / 30.0;
            SyntheticCamera camera(posterScript(m.poster, kWidth, kHeight, {m.from, m.to}));
            const CameraIntrinsics k = *camera.intrinsics();
            auto session = pipelineFor(database, camera);
            CameraImage frame;
            double time = 0.0;
            std::string error;
            int frames = 0;
            int seen = 0;
            int reported = 0;
            double worstMeasured = 0.0;
            double worstReported = 0.0;
            while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
                ++frames;
                const FrameReport r = session->process(frame, time);
                const Pose truth = camera.cameraPose(camera.lastState());
                if (r.measuredPose) {
                    ++seen;
                    const double e = cornerError(*r.measuredPose, truth, k);
                    worstMeasured = std::max(worstMeasured, e);
                    EXPECT_LE(e, kMaxCornerError) << "measured pose of picture " << frames;
                }
                if (r.cameraPose) {
                    ++reported;
                    const double e = cornerError(*r.cameraPose, truth, k);
                    worstReported = std::max(worstReported, e);
                    EXPECT_LE(e, kMaxCornerError) << "reported pose of picture " << frames;
                }
            }
            std::cout << path << ": " << seen << " of " << frames
                      << " pictures tracked, worst corner error " << worstMeasured
                      << " px measured, " << worstReported << " px reported\n";
            EXPECT_EQ(frames, length);
            EXPECT_GE(seen, length / 3) << "the poster must be followed through the blur";
        }
    }
}

}  // namespace
}  // namespace korvel::testing
