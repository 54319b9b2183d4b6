#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/vision/target_database.h"

namespace korvel {

// A target found in a camera picture: the verified homography and the inlier correspondences
// (target reference pixels -> camera picture pixels) it was computed from.
struct Detection {
    int target = -1;
    Homography homography{};
    std::vector<Point2> picturePoints;
    std::vector<Point2> imagePoints;
    double reprojectionError = 0.0;  // mean over the inliers, pixels

    int inliers() const { return static_cast<int>(picturePoints.size()); }
};

// Matches the features of a camera picture with one target and keeps the result only when a
// homography verified by RANSAC inliers, shape and reprojection error explains it.
class TargetMatcher {
  public:
    struct Settings {
        int minInliers = 20;
        float minInlierRatio = 0.25f;  // of the matches that passed the ratio test
        double ransacThreshold = 4.0;  // pixels
        double maxReprojectionError = 2.5;
        // Inliers must cover this part of the picture's area (their convex hull).
        double minCoverage = 0.04;
    };

    TargetMatcher() = default;
    explicit TargetMatcher(Settings settings) : settings_(settings) {}

    // `hint`, a rough detection found otherwise, lets guided matching start from it when the
    // matches that pass the ratio test are too few.
    std::optional<Detection> match(const FeatureSet& frame, int frameWidth, int frameHeight,
                                   const Target& target, int targetIndex,
                                   const Detection* hint = nullptr) const;

    // Fits and verifies a homography on given correspondences (used by tracking too); the
    // result keeps only the inliers.
    std::optional<Detection> verify(const std::vector<Point2>& picturePoints,
                                    const std::vector<Point2>& imagePoints, int frameWidth,
                                    int frameHeight, const Target& target, int targetIndex,
                                    int minInliers, float minInlierRatio) const;

    const Settings& settings() const { return settings_; }

  private:
    std::optional<Detection> fit(const std::vector<Point2>& picturePoints,
                                 const std::vector<Point2>& imagePoints, int frameWidth,
                                 int frameHeight, const Target& target, int targetIndex,
                                 int minInliers, float minInlierRatio, double threshold) const;
    // Correspondences of every frame feature with the closest-looking target feature expected
    // within a few pixels of it under `homography`.
    std::pair<std::vector<Point2>, std::vector<Point2>> guidedMatches(
        const FeatureSet& frame, const Target& target, const Homography& homography) const;

    Settings settings_;
};

}  // namespace korvel
