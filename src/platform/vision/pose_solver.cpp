#include "platform/vision/pose_solver.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>

namespace korvel {

namespace {

// More points add little accuracy but cost time.
constexpr std::size_t kMaxPoints = 150;
// Views more grazing than this are too unreliable to report.
constexpr double kMaxViewAngleDegrees = 82.0;
// Solutions whose reprojection errors differ by less than this share are a tie, settled by the
// previous pose. Anything wider lets a mirrored pose chosen once under blur stay chosen, as each
// picture's choice leans on the last one.
constexpr double kTie = 0.01;

}  // namespace

std::optional<MarkerPose> PoseSolver::solve(const std::vector<Point2>& picturePoints,
                                            const std::vector<Point2>& imagePoints,
                                            const Target& target,
                                            const MarkerPose* previous) const {
    if (picturePoints.size() < 4 || picturePoints.size() != imagePoints.size() ||
        !intrinsics_.valid()) {
        return std::nullopt;
    }
    const std::size_t step = std::max<std::size_t>(1, picturePoints.size() / kMaxPoints);
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    const double sx = target.record.width / target.referenceWidth;
    const double sy = target.record.height / target.referenceHeight;
    for (std::size_t i = 0; i < picturePoints.size(); i += step) {
        object.emplace_back(
            static_cast<float>((picturePoints[i].x - target.referenceWidth * 0.5) * sx),
            static_cast<float>((picturePoints[i].y - target.referenceHeight * 0.5) * sy), 0.0f);
        image.emplace_back(imagePoints[i].x, imagePoints[i].y);
    }
    const cv::Matx33d k(intrinsics_.fx, 0, intrinsics_.cx, 0, intrinsics_.fy, intrinsics_.cy, 0, 0,
                        1);
    const cv::Mat distortion(1, 5, CV_64F, const_cast<double*>(intrinsics_.distortion.data()));
    // A flat target seen with some noise has two poses that explain it almost equally well,
    // mirrored about the line of sight; both are refined, with the previous pose when there is
    // one, and the one that fits the points best is kept, the previous pose breaking ties.
    struct Solution {
        cv::Mat rvec;
        cv::Mat tvec;
        double error = 0.0;
    };
    std::vector<Solution> solutions;
    try {
        std::vector<cv::Mat> rvecs;
        std::vector<cv::Mat> tvecs;
        cv::solvePnPGeneric(object, image, k, distortion, rvecs, tvecs, false, cv::SOLVEPNP_IPPE);
        for (std::size_t i = 0; i < rvecs.size(); ++i)
            solutions.push_back({rvecs[i], tvecs[i]});
        if (previous) {
            cv::Matx33d r;
            for (int i = 0; i < 9; ++i)
                r(i / 3, i % 3) = previous->rotation[static_cast<std::size_t>(i)];
            Solution s;
            cv::Rodrigues(r, s.rvec);
            s.tvec = (cv::Mat_<double>(3, 1) << previous->translation[0], previous->translation[1],
                      previous->translation[2]);
            solutions.push_back(s);
        }
        for (Solution& s : solutions) {
            cv::solvePnPRefineLM(object, image, k, distortion, s.rvec, s.tvec);
            std::vector<cv::Point2f> projected;
            cv::projectPoints(object, s.rvec, s.tvec, k, distortion, projected);
            s.error = cv::norm(projected, image, cv::NORM_L2) / std::sqrt(double(image.size()));
        }
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    if (solutions.empty())
        return std::nullopt;
    double best = solutions[0].error;
    for (const Solution& s : solutions)
        best = std::min(best, s.error);
    const Solution* chosen = nullptr;
    double closest = 0.0;
    for (const Solution& s : solutions) {
        if (s.error > best * (1.0 + kTie) + 1e-6)
            continue;
        double distance = 0.0;
        if (previous) {
            cv::Matx33d r;
            cv::Rodrigues(s.rvec, r);
            // Angle between the two rotations, from the trace of R_prev^T R.
            double trace = 0.0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    trace += previous->rotation[static_cast<std::size_t>(j * 3 + i)] * r(j, i);
            }
            distance = -trace;
        } else {
            distance = s.error;
        }
        if (!chosen || distance < closest) {
            chosen = &s;
            closest = distance;
        }
    }
    const cv::Mat rvec = chosen->rvec;
    const cv::Mat tvec = chosen->tvec;
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    MarkerPose pose;
    for (int i = 0; i < 9; ++i)
        pose.rotation[static_cast<std::size_t>(i)] = r(i / 3, i % 3);
    for (int i = 0; i < 3; ++i)
        pose.translation[static_cast<std::size_t>(i)] = tvec.at<double>(i);
    if (!(pose.translation[2] > 0.0) || !std::isfinite(pose.translation[2]))
        return std::nullopt;
    // The marker's front (-z in its frame) must face the camera.
    const double nx = -r(0, 2), ny = -r(1, 2), nz = -r(2, 2);
    const double tx = pose.translation[0], ty = pose.translation[1], tz = pose.translation[2];
    const double cosView = -(nx * tx + ny * ty + nz * tz) / std::sqrt(tx * tx + ty * ty + tz * tz);
    if (cosView < std::cos(kMaxViewAngleDegrees * 3.14159265358979 / 180.0))
        return std::nullopt;
    return pose;
}

}  // namespace korvel
