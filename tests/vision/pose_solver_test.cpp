/*
 * Checks that PoseSolver gets away from a wrong previous pose when a flat poster allows two
 * similar solutions. A scene holds a known true pose and a grid of tracked points, projects them
 * with noise as the camera would see them, and computes the mirrored pose with OpenCV. The test
 * starts the solver from that mirror and feeds each result into the next frame, so an error that
 * is kept would show in the count of wrong frames.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "platform/vision/pose_solver.h"

namespace korvel::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Lengths are in metres, rotations are row-major 3x3 matrices, and reference pixels run from (0,
// 0) to (640, 480). The projection has the poster's size and centre written in as numbers, so they
// must change together with the values set in the constructor.
struct Scene {
    CameraIntrinsics k = CameraIntrinsics::fromVerticalFov(640, 480, 50.0);
    Target target;
    MarkerPose truth;
    std::vector<Point2> picture;  // tracked points, target reference pixels

    // Angles are in degrees. The product rx * ry turns a marker point by the yaw first and by the
    // pitch second. The marker's centre stays on the optical axis, as the translation has only a
    // depth.
    Scene(double pitch, double yaw, double distance, double spread) {
        target.record = {"t", "t", {}, 0.2, 0.15};
        target.referenceWidth = 640;
        target.referenceHeight = 480;
        cv::Matx33d rx, ry;
        cv::Rodrigues(cv::Vec3d(pitch * kPi / 180, 0, 0), rx);
        cv::Rodrigues(cv::Vec3d(0, yaw * kPi / 180, 0), ry);
        const cv::Matx33d r = rx * ry;
        for (int i = 0; i < 9; ++i)
            truth.rotation[static_cast<std::size_t>(i)] = r(i / 3, i % 3);
        truth.translation = {0.0, 0.0, distance};
        // Points spread over the middle of the poster, as flow keeps them after blur.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                // The grid is centred on the picture: x - 4.5 runs from -4.5 to 4.5, so a spread
                // of 0.3 gives columns from 320 - 96 = 224 to 416 and rows from 168 to 312.
                picture.push_back({static_cast<float>(320 + (x - 4.5) / 4.5 * 320 * spread),
                                   static_cast<float>(240 + (y - 3.5) / 3.5 * 240 * spread)});
            }
        }
    }
    // Where `pose` shows a point of the reference picture.
    Point2 project(const MarkerPose& pose, Point2 p) const {
        // Reference pixels become metres from the poster's centre: the left edge, x = 0, gives
        // -320 * 0.2 / 640 = -0.1. The marker is flat, so its z is 0 and the third column of the
        // rotation drops out below.
        const double mx = (p.x - 320.0) * 0.2 / 640.0;
        const double my = (p.y - 240.0) * 0.15 / 480.0;
        const auto& r = pose.rotation;
        const auto& t = pose.translation;
        const double x = r[0] * mx + r[1] * my + t[0];
        const double y = r[3] * mx + r[4] * my + t[1];
        const double z = r[6] * mx + r[7] * my + t[2];
        return {static_cast<float>(k.fx * x / z + k.cx), static_cast<float>(k.fy * y / z + k.cy)};
    }
    // The largest distance in camera pixels between the poster's corners under the given pose and
    // under the true one. The corners lie outside the tracked points, where a wrong tilt shows
    // more than in the middle.
    double cornerError(const MarkerPose& pose) const {
        double worst = 0.0;
        for (const Point2 c : {Point2{0, 0}, Point2{640, 0}, Point2{640, 480}, Point2{0, 480}}) {
            const Point2 a = project(pose, c);
            const Point2 b = project(truth, c);
            worst = std::max(worst, std::hypot(double(a.x - b.x), double(a.y - b.y)));
        }
        return worst;
    }
    // The generator is passed by reference and moves on, so successive calls give different noise.
    // The result keeps the order of the picture points, which pairs the two lists by index.
    std::vector<Point2> seen(std::mt19937& random, double noise) const {
        std::normal_distribution<float> n(0.0f, static_cast<float>(noise));
        std::vector<Point2> out;
        for (const Point2& p : picture) {
            const Point2 q = project(truth, p);
            out.push_back({q.x + n(random), q.y + n(random)});
        }
        return out;
    }
    // The other planar solution of the noiseless view: the pose mirrored about the line of sight.
    MarkerPose mirror() const {
        std::vector<cv::Point3f> object;
        std::vector<cv::Point2f> image;
        for (const Point2& p : picture) {
            object.emplace_back(static_cast<float>((p.x - 320.0) * 0.2 / 640.0),
                                static_cast<float>((p.y - 240.0) * 0.15 / 480.0), 0.0f);
            const Point2 q = project(truth, p);
            image.emplace_back(q.x, q.y);
        }
        const cv::Matx33d km(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
        std::vector<cv::Mat> rvecs, tvecs;
        // IPPE is made for flat objects and can return two poses. The one with the larger corner
        // error is the mirror, since the other agrees with the truth on this noiseless input.
        cv::solvePnPGeneric(object, image, km, cv::noArray(), rvecs, tvecs, false,
                            cv::SOLVEPNP_IPPE);
        MarkerPose best;
        // Starts below any possible error, so the first solution is taken even if its error is 0.
        double farthest = -1.0;
        for (std::size_t i = 0; i < rvecs.size(); ++i) {
            cv::Matx33d r;
            cv::Rodrigues(rvecs[i], r);
            MarkerPose p;
            for (int j = 0; j < 9; ++j)
                p.rotation[static_cast<std::size_t>(j)] = r(j / 3, j % 3);
            for (int j = 0; j < 3; ++j)
                p.translation[static_cast<std::size_t>(j)] = tvecs[i].at<double>(j);
            if (cornerError(p) > farthest) {
                farthest = cornerError(p);
                best = p;
            }
        }
        return best;
    }
};

TEST(PoseSolver, AMirroredPreviousPoseIsLeftAsSoonAsTheTruePoseFitsTheTrackedPointsBetter) {
    struct Case {
        double pitch, yaw, distance, spread, noise;
    };
    // Small posters seen from 80 cm, their points in the middle and blurred by one or two
    // pixels: the mirrored pose fits within 15 % of the true one, but clearly worse.
    const Case cases[] = {
        {8, 20, 0.8, 0.3, 1.0},
        {25, -15, 0.8, 0.5, 1.0},
        {25, -15, 0.8, 0.5, 2.0},
    };
    for (const Case& c : cases) {
        const Scene scene(c.pitch, c.yaw, c.distance, c.spread);
        const MarkerPose mirror = scene.mirror();
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " yaw " + std::to_string(c.yaw));
        // Uses the same 8-pixel limit that counts wrong frames below, so the starting pose itself
        // would count as wrong.
        ASSERT_GT(scene.cornerError(mirror), 8.0) << "the mirror is a wrong pose";
        const PoseSolver solver(scene.k);
        // A fixed seed gives the same noise on each run with the same library.
        std::mt19937 random(7);
        MarkerPose previous = mirror;
        int wrong = 0;
        for (int frame = 0; frame < 30; ++frame) {
            const auto pose =
                solver.solve(scene.picture, scene.seen(random, c.noise), scene.target, &previous);
            ASSERT_TRUE(pose);
            wrong += scene.cornerError(*pose) > 8.0;
            // Without this feedback each frame would start from the mirror again, and the test
            // would not show whether the solver stays on the true pose.
            previous = *pose;
        }
        EXPECT_LE(wrong, 2) << "pictures with the mirrored pose, of 30";
    }
}

}  // namespace
}  // namespace korvel::testing
