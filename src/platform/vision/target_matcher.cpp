/*
 * Finds one target in a camera picture by matching descriptors and fitting a homography that has
 * to pass several checks. Control runs from match through a ratio-tested match list to verify,
 * then through up to two rounds in which guidedMatches collects pairs around the current
 * homography and fit turns them into a better one. Both routes end in fit, which holds the
 * acceptance rules. Point lists travel as parallel vectors, reference pixels first and camera
 * pixels second, ordered from the closest descriptors on because the sampling in fit relies on
 * that order.
 */
#include "platform/vision/target_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/homography_check.h"

namespace korvel {

namespace {

constexpr float kRatio = 0.8f;
constexpr float kMaxHamming = 80.0f;
// Tighter than the default ransacThreshold of 4 pixels, so a guided round replaces loosely fitting
// pairs with precise ones.
constexpr double kGuidedThreshold = 2.0;  // pixels
constexpr float kGuidedInlierRatio = 0.35f;
constexpr std::uint64_t kSamplingSeed = 0x6b6f7276656cull;

// Counts differing bits eight bytes at a time, so kDescriptorBytes must be a multiple of 8. The
// copies through memcpy allow descriptors at any alignment.
int hammingDistance(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int i = 0; i < FeatureSet::kDescriptorBytes; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        d += std::popcount(x ^ y);
    }
    return d;
}

// Wraps the descriptor bytes without copying them: the matrix is valid only while the feature set
// lives unchanged, and must only be read, as constness is cast away.
cv::Mat descriptorMat(const FeatureSet& f) {
    return cv::Mat(static_cast<int>(f.size()), FeatureSet::kDescriptorBytes, CV_8U,
                   const_cast<std::uint8_t*>(f.descriptors.data()));
}

}  // namespace

std::optional<Detection> TargetMatcher::match(const FeatureSet& frame, int frameWidth,
                                              int frameHeight, const Target& target,
                                              int targetIndex, const Detection* hint) const {
    // A homography needs four point pairs, so fewer features on either side cannot give one.
    if (frame.size() < 4 || target.features.size() < 4)
        return std::nullopt;
    // One matcher per thread keeps concurrent calls of this const method from sharing it.
    thread_local cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    // The frame is the query side and the target the train side, which decides how queryIdx and
    // trainIdx are read below. Two neighbours are asked for because the ratio test compares them.
    matcher.knnMatch(descriptorMat(frame), descriptorMat(target.features), knn, 2);
    std::vector<Point2> picture;
    std::vector<Point2> image;
    std::vector<cv::DMatch> kept;
    for (const auto& m : knn) {
        if (m.empty() || m[0].distance > kMaxHamming)
            continue;
        // Drops ambiguous matches: with the second neighbour at distance 50, a best of 41 is
        // dropped and one of 39 is kept. Two neighbours both at distance 0 are dropped as well.
        if (m.size() > 1 && m[0].distance >= kRatio * m[1].distance)
            continue;
        kept.push_back(m[0]);
    }
    // Closest first: the homography sampling tries the likeliest matches first.
    std::sort(kept.begin(), kept.end());
    for (const cv::DMatch& m : kept) {
        const Keypoint& t = target.features.keypoints[static_cast<std::size_t>(m.trainIdx)];
        const Keypoint& f = frame.keypoints[static_cast<std::size_t>(m.queryIdx)];
        picture.push_back({t.x, t.y});
        image.push_back({f.x, f.y});
    }
    // First attempt, with the caller's settings; its result is the starting point of the guided
    // rounds, not yet the answer.
    auto first = verify(picture, image, frameWidth, frameHeight, target, targetIndex,
                        settings_.minInliers, settings_.minInlierRatio);
    // The hint is used only when the fit failed; its homography then tells the guided rounds where
    // to look.
    if (!first && hint)
        first = *hint;
    if (!first)
        return first;
    // The ratio test keeps few matches on pictures with repeated patterns; knowing where the
    // target lies, every feature near its expected place is matched again.
    // Twice, with a tight threshold, as the first homography may be poor away from the few
    // matches it was fitted on.
    std::optional<Detection> best = std::move(first);
    for (int pass = 0; pass < 2; ++pass) {
        // Uses the latest homography, so the second round searches around the places the first one
        // corrected.
        auto guided = guidedMatches(frame, target, best->homography);
        // Under the right homography most features inside the outline find their match; under
        // a chance one the guided matches are scattered and few fit tightly.
        auto refined = fit(guided.first, guided.second, frameWidth, frameHeight, target,
                           targetIndex, settings_.minInliers, kGuidedInlierRatio, kGuidedThreshold);
        // A new fit may lose some inliers to the tighter threshold, but must keep more than half:
        // with 50 before, 26 are enough and 25 end the loop with the earlier result kept.
        if (!refined || refined->inliers() <= best->inliers() / 2)
            break;
        best = std::move(refined);
    }
    // A rough hint that guided matching did not confirm is no detection.
    if (best->inliers() < settings_.minInliers)
        return std::nullopt;
    return best;
}

// Projects the target's features into the camera picture, sorts them into grid cells, and lets
// each frame feature pick the most similar one nearby. A target feature may be picked by several
// frame features; the fit sorts out the wrong pairs.
std::pair<std::vector<Point2>, std::vector<Point2>> TargetMatcher::guidedMatches(
    const FeatureSet& frame, const Target& target, const Homography& homography) const {
    constexpr float kRadius = 6.0f;
    constexpr int kMaxGuidedDistance = 64;
    // Must not be smaller than kRadius: the search visits only a feature's own cell and its direct
    // neighbours, which cover the radius only then.
    constexpr int kCell = 16;
    std::vector<Point2> expected(target.features.size());
    std::vector<bool> inFront(target.features.size());
    for (std::size_t i = 0; i < target.features.size(); ++i) {
        const Keypoint& k = target.features.keypoints[i];
        // Where the projection fails, the flag keeps the point out of the grid, so its expected
        // position is never used.
        inFront[i] = projectPoint(homography, {k.x, k.y}, expected[i]);
    }
    // Projected target features bucketed on a grid of the camera picture.
    float maxX = 0.0f;
    float maxY = 0.0f;
    // The grid reaches as far as the outermost frame keypoint, so each keypoint's cell exists. A
    // largest x of 639.5 gives 639 / 16 + 1 = 40 columns.
    for (const Keypoint& k : frame.keypoints) {
        maxX = std::max(maxX, k.x);
        maxY = std::max(maxY, k.y);
    }
    const int columns = static_cast<int>(maxX) / kCell + 1;
    const int rows = static_cast<int>(maxY) / kCell + 1;
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(columns) * rows);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!inFront[i] || expected[i].x < 0 || expected[i].y < 0 || expected[i].x > maxX ||
            expected[i].y > maxY) {
            continue;
        }
        const int cx = static_cast<int>(expected[i].x) / kCell;
        const int cy = static_cast<int>(expected[i].y) / kCell;
        // Cells are stored row by row: with 40 columns, a point at (100, 50) has cx 6 and cy 3 and
        // goes to cell 126.
        cells[static_cast<std::size_t>(cy) * columns + cx].push_back(static_cast<int>(i));
    }
    // (descriptor distance, frame feature, target feature), sorted closest first.
    std::vector<std::array<int, 3>> chosen;
    for (std::size_t f = 0; f < frame.size(); ++f) {
        const Keypoint& k = frame.keypoints[f];
        const int cx = static_cast<int>(k.x) / kCell;
        const int cy = static_cast<int>(k.y) / kCell;
        int best = -1;
        // Starting one above the limit lets a distance of exactly 64 win, while 65 and more leave
        // best at -1 and the feature unmatched.
        int bestDistance = kMaxGuidedDistance + 1;
        for (int y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1); ++y) {
            for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1); ++x) {
                for (int i : cells[static_cast<std::size_t>(y) * columns + x]) {
                    const Point2 e = expected[static_cast<std::size_t>(i)];
                    if (std::hypot(e.x - k.x, e.y - k.y) > kRadius)
                        continue;
                    const int d =
                        hammingDistance(frame.descriptor(f),
                                        target.features.descriptor(static_cast<std::size_t>(i)));
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
            }
        }
        if (best >= 0)
            chosen.push_back({bestDistance, static_cast<int>(f), best});
    }
    // Arrays compare element by element, so equal distances are ordered by frame index and the
    // result stays reproducible.
    std::sort(chosen.begin(), chosen.end());
    std::pair<std::vector<Point2>, std::vector<Point2>> out;
    for (const auto& [distance, f, t] : chosen) {
        const Keypoint& a = target.features.keypoints[static_cast<std::size_t>(t)];
        const Keypoint& b = frame.keypoints[static_cast<std::size_t>(f)];
        out.first.push_back({a.x, a.y});
        out.second.push_back({b.x, b.y});
    }
    return out;
}

std::optional<Detection> TargetMatcher::verify(const std::vector<Point2>& picturePoints,
                                               const std::vector<Point2>& imagePoints,
                                               int frameWidth, int frameHeight,
                                               const Target& target, int targetIndex,
                                               int minInliers, float minInlierRatio) const {
    return fit(picturePoints, imagePoints, frameWidth, frameHeight, target, targetIndex, minInliers,
               minInlierRatio, settings_.ransacThreshold);
}

// Passes the pairs through gates in turn: enough pairs, a homography found, a plausible shape,
// enough inliers, a small mean error and a wide enough spread. Failing one of them returns
// nothing.
std::optional<Detection> TargetMatcher::fit(const std::vector<Point2>& picturePoints,
                                            const std::vector<Point2>& imagePoints, int frameWidth,
                                            int frameHeight, const Target& target, int targetIndex,
                                            int minInliers, float minInlierRatio,
                                            double threshold) const {
    const int n = static_cast<int>(picturePoints.size());
    if (n < std::max(minInliers, 4) || imagePoints.size() != picturePoints.size())
        return std::nullopt;
    // Both matrices are views of the vectors as two-channel floats, which requires Point2 to be
    // exactly two packed floats.
    const cv::Mat src(n, 1, CV_32FC2, const_cast<Point2*>(picturePoints.data()));
    const cv::Mat dst(n, 1, CV_32FC2, const_cast<Point2*>(imagePoints.data()));
    std::vector<unsigned char> mask;
    // RHO (PROSAC with early rejection) gives up on chance matches in a fraction of the time
    // plain RANSAC spends on its full iteration count.
    // The sampling draws from the thread's OpenCV generator: reseeded, the same correspondences
    // always give the same result, whatever ran before.
    cv::theRNG().state = kSamplingSeed;
    const cv::Mat h = cv::findHomography(src, dst, cv::RHO, threshold, mask, 2000, 0.995);
    if (h.empty())
        return std::nullopt;
    Detection d;
    d.target = targetIndex;
    // Copied row by row: element 5 comes from row 1, column 2.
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
        // A pair that the mask accepts but that cannot be projected is left out, so the inlier
        // count can be lower than the mask's.
        if (!projectPoint(d.homography, picturePoints[static_cast<std::size_t>(i)], p))
            continue;
        const Point2 q = imagePoints[static_cast<std::size_t>(i)];
        error += std::hypot(p.x - q.x, p.y - q.y);
        d.picturePoints.push_back(picturePoints[static_cast<std::size_t>(i)]);
        d.imagePoints.push_back(q);
    }
    const int inliers = d.inliers();
    // Both limits hold: with 20 inliers and a share of 0.25, the count decides up to 80 pairs,
    // while 100 pairs need 25. A positive minInliers also rules out dividing by zero below.
    if (inliers < minInliers || inliers < minInlierRatio * n)
        return std::nullopt;
    d.reprojectionError = error / inliers;
    if (d.reprojectionError > settings_.maxReprojectionError)
        return std::nullopt;
    std::vector<cv::Point2f> hull;
    cv::convexHull(std::vector<cv::Point2f>(
                       reinterpret_cast<const cv::Point2f*>(d.picturePoints.data()),
                       reinterpret_cast<const cv::Point2f*>(d.picturePoints.data()) + inliers),
                   hull);
    // Measured in the reference picture, so the target's size in the camera does not matter. A 500
    // by 400 reference at 0.04 needs a hull of 8000 square pixels; inliers along one line cover
    // none and are rejected.
    const double coverage = cv::contourArea(hull) /
                            (static_cast<double>(target.referenceWidth) * target.referenceHeight);
    if (coverage < settings_.minCoverage)
        return std::nullopt;
    return d;
}

}  // namespace korvel
