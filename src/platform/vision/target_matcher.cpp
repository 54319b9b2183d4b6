#include "platform/vision/target_matcher.h"

#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/homography_check.h"

namespace korvel {

namespace {

constexpr float kRatio = 0.8f;
constexpr float kMaxHamming = 80.0f;

cv::Mat descriptorMat(const FeatureSet& f) {
    return cv::Mat(static_cast<int>(f.size()), FeatureSet::kDescriptorBytes, CV_8U,
                   const_cast<std::uint8_t*>(f.descriptors.data()));
}

}  // namespace

std::optional<Detection> TargetMatcher::match(const FeatureSet& frame, int frameWidth,
                                              int frameHeight, const Target& target,
                                              int targetIndex) const {
    if (frame.size() < 4 || target.features.size() < 4)
        return std::nullopt;
    thread_local cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(descriptorMat(frame), descriptorMat(target.features), knn, 2);
    std::vector<Point2> picture;
    std::vector<Point2> image;
    for (const auto& m : knn) {
        if (m.empty() || m[0].distance > kMaxHamming)
            continue;
        if (m.size() > 1 && m[0].distance >= kRatio * m[1].distance)
            continue;
        const Keypoint& t = target.features.keypoints[static_cast<std::size_t>(m[0].trainIdx)];
        const Keypoint& f = frame.keypoints[static_cast<std::size_t>(m[0].queryIdx)];
        picture.push_back({t.x, t.y});
        image.push_back({f.x, f.y});
    }
    return verify(picture, image, frameWidth, frameHeight, target, targetIndex,
                  settings_.minInliers, settings_.minInlierRatio);
}

std::optional<Detection> TargetMatcher::verify(const std::vector<Point2>& picturePoints,
                                               const std::vector<Point2>& imagePoints,
                                               int frameWidth, int frameHeight,
                                               const Target& target, int targetIndex,
                                               int minInliers, float minInlierRatio) const {
    const int n = static_cast<int>(picturePoints.size());
    if (n < std::max(minInliers, 4) || imagePoints.size() != picturePoints.size())
        return std::nullopt;
    const cv::Mat src(n, 1, CV_32FC2, const_cast<Point2*>(picturePoints.data()));
    const cv::Mat dst(n, 1, CV_32FC2, const_cast<Point2*>(imagePoints.data()));
    std::vector<unsigned char> mask;
    const cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, settings_.ransacThreshold, mask,
                                         2000, 0.995);
    if (h.empty())
        return std::nullopt;
    Detection d;
    d.target = targetIndex;
    for (int i = 0; i < 9; ++i)
        d.homography[static_cast<std::size_t>(i)] = h.at<double>(i / 3, i % 3);
    if (!plausibleHomography(d.homography, target.referenceWidth, target.referenceHeight,
                             frameWidth, frameHeight)) {
        return std::nullopt;
    }
    double error = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!mask[static_cast<std::size_t>(i)])
            continue;
        Point2 p;
        if (!projectPoint(d.homography, picturePoints[static_cast<std::size_t>(i)], p))
            continue;
        const Point2 q = imagePoints[static_cast<std::size_t>(i)];
        error += std::hypot(p.x - q.x, p.y - q.y);
        d.picturePoints.push_back(picturePoints[static_cast<std::size_t>(i)]);
        d.imagePoints.push_back(q);
    }
    const int inliers = d.inliers();
    if (inliers < minInliers || inliers < minInlierRatio * n)
        return std::nullopt;
    d.reprojectionError = error / inliers;
    if (d.reprojectionError > settings_.maxReprojectionError)
        return std::nullopt;
    std::vector<cv::Point2f> hull;
    cv::convexHull(std::vector<cv::Point2f>(reinterpret_cast<const cv::Point2f*>(d.picturePoints.data()),
                                            reinterpret_cast<const cv::Point2f*>(d.picturePoints.data()) +
                                                inliers),
                   hull);
    const double coverage = cv::contourArea(hull) /
                            (static_cast<double>(target.referenceWidth) * target.referenceHeight);
    if (coverage < settings_.minCoverage)
        return std::nullopt;
    return d;
}

}  // namespace korvel
