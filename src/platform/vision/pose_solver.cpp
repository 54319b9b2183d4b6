#include "platform/vision/pose_solver.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

namespace korvel {

namespace {

// More points add little accuracy but cost time.
constexpr std::size_t kMaxPoints = 150;
// Views more grazing than this are too unreliable to report.
constexpr double kMaxViewAngleDegrees = 82.0;

}  // namespace

std::optional<MarkerPose> PoseSolver::solve(const std::vector<Point2>& picturePoints,
                                            const std::vector<Point2>& imagePoints,
                                            const Target& target) const {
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
    cv::Mat rvec;
    cv::Mat tvec;
    try {
        if (!cv::solvePnP(object, image, k, distortion, rvec, tvec, false, cv::SOLVEPNP_IPPE))
            return std::nullopt;
        cv::solvePnPRefineLM(object, image, k, distortion, rvec, tvec);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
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
