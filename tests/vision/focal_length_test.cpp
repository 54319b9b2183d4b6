// An uncalibrated camera's focal length, estimated from the targets it sees at an angle: the
// pose of a tilted poster then projects its corners where the poster is, which the default
// field of view misses by tens of pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/vision/candidate_check.h"
#include "platform/vision/feature_extractor.h"
#include "platform/vision/focal_length_estimator.h"
#include "platform/vision/gray_conversion.h"
#include "platform/vision/homography_check.h"
#include "platform/vision/pose_conversion.h"
#include "platform/vision/pose_solver.h"
#include "platform/vision/target_matcher.h"
#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kMaxCornerGap = 3.0;  // pixels

const std::shared_ptr<TargetDatabase>& posters() {
    static const auto database = posterDatabase(3);
    return database;
}

SyntheticKeyframe view(double yaw, double pitch, double roll, double distance = 1.4) {
    SyntheticKeyframe k;
    k.distance = distance;
    k.yaw = yaw;
    k.pitch = pitch;
    k.roll = roll;
    return k;
}

// Where `pose` shows the corners of `target` (top-left, top-right, bottom-right, bottom-left).
std::array<Point2, 4> poseCorners(const MarkerPose& pose, const CameraIntrinsics& k,
                                  const Target& target) {
    const double w = target.record.width * 0.5;
    const double h = target.record.height * 0.5;
    const std::array<std::array<double, 2>, 4> marker{{{-w, -h}, {w, -h}, {w, h}, {-w, h}}};
    std::array<Point2, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = pose.rotation;
        const auto& t = pose.translation;
        const double x = r[0] * marker[i][0] + r[1] * marker[i][1] + t[0];
        const double y = r[3] * marker[i][0] + r[4] * marker[i][1] + t[1];
        const double z = r[6] * marker[i][0] + r[7] * marker[i][1] + t[2];
        out[i] = {static_cast<float>(k.fx * x / z + k.cx), static_cast<float>(k.fy * y / z + k.cy)};
    }
    return out;
}

double largestGap(const std::array<Point2, 4>& a, const std::array<Point2, 4>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(double(a[i].x - b[i].x), double(a[i].y - b[i].y)));
    return worst;
}

struct Seen {
    Detection detection;
    const Target* target = nullptr;
};

// The verified detection of the poster in the picture of a camera of `fov` degrees.
Seen detect(std::uint64_t poster, double fov, const SyntheticKeyframe& state) {
    SyntheticScript script = posterScript(poster, kWidth, kHeight, {state});
    script.fov = fov;
    const CameraImage picture = SyntheticCamera(std::move(script)).render(state);
    std::string error;
    const GrayImage gray = toGray(picture, 0, error);
    const FeatureSet frame = FeatureExtractor({}).extract(gray);
    Seen seen;
    const int index = posters()->indexOf(posterId(poster));
    seen.target = &posters()->targets()[static_cast<std::size_t>(index)];
    // As recognition finds it: the index's votes hint the full match.
    const TargetMatcher matcher;
    for (const auto& c : TargetIndex(*posters()).candidates(frame, 8, 4)) {
        if (c.target != index)
            continue;
        const auto rough = roughAgreement(matcher, frame, gray.width, gray.height, *seen.target, c);
        if (auto detection =
                confirmCandidate(matcher, frame, gray.width, gray.height, *seen.target, c, rough)) {
            seen.detection = std::move(*detection);
        }
    }
    return seen;
}

// The gap between the corners of the pose solved under `k` and those of the homography, the
// pose solved as tracking solves it: on the inliers put on the homography.
double cornerGap(const Seen& seen, const CameraIntrinsics& k) {
    std::vector<Point2> onHomography;
    for (const Point2& p : seen.detection.picturePoints) {
        Point2 q;
        EXPECT_TRUE(projectPoint(seen.detection.homography, p, q));
        onHomography.push_back(q);
    }
    const auto pose = PoseSolver(k).solve(seen.detection.picturePoints, onHomography, *seen.target);
    EXPECT_TRUE(pose.has_value());
    if (!pose)
        return 1e9;
    std::array<Point2, 4> expected;
    EXPECT_TRUE(projectCorners(seen.detection.homography, seen.target->referenceWidth,
                               seen.target->referenceHeight, expected));
    return largestGap(poseCorners(*pose, k, *seen.target), expected);
}

// Two views of posters tilted by about 50 degrees give the field of view of cameras from narrow
// to wide; under it a pose meets its verified homography far better than under the default.
TEST(FocalLength, TwoViewsTiltedBy50DegreesGiveTheCamerasFieldOfView) {
    struct Case {
        double fov;
        SyntheticKeyframe first;
        SyntheticKeyframe second;
    };
    const Case cases[] = {
        {62.0, view(0, 50, 0, 1.0), view(20, 50, 0, 1.0)},
        {62.0, view(0, 50, 30, 1.0), view(0, 55, -30, 1.0)},
        {50.0, view(0, 50, 0, 1.3), view(20, 50, 0, 1.3)},
        {38.0, view(0, 50, 15, 1.6), view(-15, 45, 0, 1.6)},
        {75.0, view(30, 50, 0, 0.9), view(0, 50, -20, 0.9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("camera of " + std::to_string(c.fov) + " degrees");
        const Seen first = detect(1, c.fov, c.first);
        const Seen second = detect(2, c.fov, c.second);
        ASSERT_GE(first.detection.inliers(), 20);
        ASSERT_GE(second.detection.inliers(), 20);
        FocalLengthEstimator estimator;
        for (const Seen* s : {&first, &second}) {
            EXPECT_TRUE(estimator.add(s->detection.homography, kWidth, kHeight,
                                      s->target->referenceWidth, s->target->referenceHeight,
                                      s->target->record.width, s->target->record.height));
        }
        const auto fov = estimator.verticalFovDegrees();
        ASSERT_TRUE(fov.has_value());
        EXPECT_NEAR(*fov, c.fov, 2.5);
        const auto assumed = CameraIntrinsics::fromVerticalFov(kWidth, kHeight, 45.0);
        const auto estimated = CameraIntrinsics::fromVerticalFov(kWidth, kHeight, *fov);
        EXPECT_LT(cornerGap(first, estimated) + cornerGap(second, estimated),
                  0.6 * (cornerGap(first, assumed) + cornerGap(second, assumed)));
    }
}

TEST(FocalLength, ViewsFaceOnOrImplausibleAreLeftOut) {
    const Seen facing = detect(1, 62.0, view(0, 0, 0));
    ASSERT_GE(facing.detection.inliers(), 20);
    FocalLengthEstimator estimator;
    const Target& t = *facing.target;
    EXPECT_FALSE(estimator.add(facing.detection.homography, kWidth, kHeight, t.referenceWidth,
                               t.referenceHeight, t.record.width, t.record.height));
    // A shear no camera gives, and sizes that mean nothing.
    const Homography sheared{1, 0.8, 0, 0, 1, 0, 0.0005, 0.0002, 1};
    EXPECT_FALSE(estimator.add(sheared, kWidth, kHeight, 640, 480, 0.2, 0.15));
    const Seen tilted = detect(1, 62.0, view(0, 50, 0));
    EXPECT_FALSE(estimator.add(tilted.detection.homography, 0, kHeight, 640, 480, 0.2, 0.15));
    EXPECT_FALSE(estimator.add(tilted.detection.homography, kWidth, kHeight, 640, 480, 0.0, 0.15));
    EXPECT_FALSE(estimator.verticalFovDegrees().has_value());
}

// The pipeline of an uncalibrated camera following a poster tilted by 50 degrees: the field of
// view it uses moves from the default to the camera's own, and the corners of the tracked pose
// come within 3 pixels of the poster's true corners; with the estimate switched off (a field of
// view given) they stay tens of pixels off.
TEST(FocalLength, AnUncalibratedPipelineTracksATiltedPosterWithTheFieldOfViewItEstimates) {
    struct Case {
        double fov;
        double distance;
    };
    for (const Case c : {Case{62.0, 1.0}, Case{50.0, 1.3}, Case{38.0, 1.6}}) {
        for (const bool estimate : {true, false}) {
            SCOPED_TRACE("camera of " + std::to_string(c.fov) + " degrees, " +
                         (estimate ? "estimated" : "given"));
            SyntheticKeyframe from = view(0, 50, 0, c.distance);
            SyntheticKeyframe to = view(20, 50, 0, c.distance);
            to.time = 24 / 30.0;
            SyntheticScript script = posterScript(2, kWidth, kHeight, {from, to});
            script.fov = c.fov;
            SyntheticCamera camera(std::move(script));
            VisionPipeline::Settings settings;
            settings.estimateFieldOfView = estimate;
            VisionPipeline session(posters(), settings);
            CameraImage frame;
            double time = 0.0;
            std::string error;
            double lastGap = -1.0;
            while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
                const FrameReport report = session.process(frame, time);
                if (!report.measuredPose)
                    continue;
                const Target& target = session.database().targets()[1];
                const auto got =
                    poseCorners(markerPoseFromCamera(*report.measuredPose, target.record.width),
                                session.intrinsicsFor(kWidth, kHeight), target);
                const auto truth =
                    poseCorners(markerPoseFromCamera(camera.cameraPose(camera.lastState()),
                                                     target.record.width),
                                *camera.intrinsics(), target);
                lastGap = largestGap(got, truth);
            }
            ASSERT_GE(lastGap, 0.0) << "the poster was never tracked";
            const double fov = session.intrinsicsFor(kWidth, kHeight).verticalFovDegrees();
            if (estimate) {
                EXPECT_NEAR(fov, c.fov, 2.5);
                EXPECT_LE(lastGap, kMaxCornerGap);
            } else {
                EXPECT_NEAR(fov, 45.0, 1e-9);
                EXPECT_GT(lastGap, 3.0 * kMaxCornerGap);
            }
        }
    }
}

}  // namespace
}  // namespace korvel::testing
