/*
 * Follows a target's points between camera pictures with optical flow, in a cycle of two calls.
 * `start` takes points already verified and tops them up with new corners; `track` finds them in
 * the next picture and returns the pairs that pass its checks. `track` also switches following
 * off, so `start` must be called again with a verified result before the next `track`. The
 * pyramids held in `Impl` pass from one call to the other, which saves building the same one
 * twice.
 */
#include "platform/vision/flow_tracker.h"

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/homography_check.h"

namespace korvel {

namespace {

const cv::Size kWindow(21, 21);
// Highest level number, counted from 0: level 3 is an eighth of the size, so a 640 pixel wide
// picture is searched from 80 pixels up. The pyramids and the flow calls must use the same window
// and levels.
constexpr int kLevels = 3;
constexpr std::size_t kEnoughPoints = 200;
constexpr int kNewCorners = 160;
constexpr float kMaxForwardBackward = 1.0f;  // pixels
constexpr float kMaxPatchError = 30.0f;      // mean absolute grey difference of the patch

// The result does not own its pixels and is valid only as long as `image` is.
cv::Mat asMat(const GrayImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC1,
                   const_cast<std::uint8_t*>(image.pixels.data()));
}

}  // namespace

// `points[i]`, in the camera picture, and `picture[i]`, in the target's reference picture, are the
// same spot: the two lists must grow together.
struct FlowTracker::Impl {
    std::vector<cv::Mat> previous;  // pyramid of the last verified picture
    std::vector<cv::Mat> next;      // pyramid of the picture being tracked
    std::vector<cv::Point2f> points;
    std::vector<Point2> picture;
    bool active = false;
};

FlowTracker::FlowTracker() : impl_(std::make_unique<Impl>()) {}
FlowTracker::~FlowTracker() = default;

void FlowTracker::reset() {
    impl_->active = false;
    impl_->points.clear();
    impl_->picture.clear();
    impl_->previous.clear();
    // With `next` empty, a later `start` cannot take up a pyramid from before the reset, even when
    // told `justTracked`.
    impl_->next.clear();
}

void FlowTracker::start(const GrayImage& image, const Detection& detection, const Target& target,
                        bool justTracked) {
    Impl& s = *impl_;
    if (justTracked && !s.next.empty() && s.next[0].cols == image.width &&
        s.next[0].rows == image.height) {
        // `track` has already built the pyramid of this picture, so it becomes the one to start
        // from.
        s.previous.swap(s.next);
    } else {
        s.previous.clear();
        // Cloned because the pyramid may refer to the pixels it was built from, and it outlives
        // this call.
        cv::buildOpticalFlowPyramid(asMat(image).clone(), s.previous, kWindow, kLevels);
    }
    s.next.clear();
    s.points.clear();
    s.picture = detection.picturePoints;
    for (const Point2& p : detection.imagePoints)
        s.points.emplace_back(p.x, p.y);
    // Three points are the least that enclose an area for the hull. Below that, or with 200 and
    // more, the detection's points are used as they are.
    if (s.points.size() < kEnoughPoints && s.points.size() >= 3) {
        std::array<Point2, 4> corners;
        if (projectCorners(detection.homography, target.referenceWidth, target.referenceHeight,
                           corners)) {
            // New corners are placed on the picture through the homography, which is only
            // accurate among the points it was fitted on: they are taken inside both the
            // target's outline and the hull of those points.
            cv::Mat outline = cv::Mat::zeros(image.height, image.width, CV_8UC1);
            std::vector<cv::Point> quad;
            for (const Point2& c : corners)
                quad.emplace_back(cvRound(c.x), cvRound(c.y));
            cv::fillConvexPoly(outline, quad, 255);
            // Four passes of the default 3x3 element pull the outline in by about four pixels,
            // keeping new corners off the target's border, where the background begins.
            cv::erode(outline, outline, cv::Mat(), cv::Point(-1, -1), 4);
            std::vector<cv::Point2f> hullF;
            cv::convexHull(s.points, hullF);
            std::vector<cv::Point> hull;
            for (const auto& p : hullF)
                hull.emplace_back(cvRound(p.x), cvRound(p.y));
            cv::Mat mask = cv::Mat::zeros(image.height, image.width, CV_8UC1);
            cv::fillConvexPoly(mask, hull, 255);
            mask &= outline;
            std::vector<cv::Point2f> found;
            // The 8 pixel spacing holds among the new corners only; one may lie close to a point
            // already followed. At most 199 + 160 = 359 points result.
            cv::goodFeaturesToTrack(s.previous[0], found, kNewCorners, 0.01, 8, mask, 5);
            const cv::Matx33d h(detection.homography.data());
            const cv::Matx33d inverse = h.inv();
            for (const auto& f : found) {
                // Back from the camera picture to reference pixels, dividing by the third
                // coordinate. A corner where that is close to zero, or not a number, is skipped in
                // both lists.
                const cv::Vec3d q = inverse * cv::Vec3d(f.x, f.y, 1.0);
                if (!(std::fabs(q[2]) > 1e-9))
                    continue;
                s.points.push_back(f);
                s.picture.push_back(
                    {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])});
            }
        }
    }
    s.active = s.points.size() >= 8;
}

bool FlowTracker::track(const GrayImage& nextImage, std::vector<Point2>& picturePoints,
                        std::vector<Point2>& imagePoints) {
    Impl& s = *impl_;
    picturePoints.clear();
    imagePoints.clear();
    // Flow needs two pyramids of equal size, so a change of camera resolution ends the tracking.
    if (!s.active || s.previous.empty() || s.previous[0].cols != nextImage.width ||
        s.previous[0].rows != nextImage.height) {
        s.active = false;
        return false;
    }
    // The picture is cloned: the caller's buffer may be reused for the next frame.
    s.next.clear();
    cv::buildOpticalFlowPyramid(asMat(nextImage).clone(), s.next, kWindow, kLevels);
    std::vector<cv::Point2f> forward;
    std::vector<cv::Point2f> backward;
    std::vector<unsigned char> statusForward;
    std::vector<unsigned char> statusBackward;
    std::vector<float> errorForward;
    std::vector<float> errorBackward;
    const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
    cv::calcOpticalFlowPyrLK(s.previous, s.next, s.points, forward, statusForward, errorForward,
                             kWindow, kLevels, stop);
    // The points found are followed back to the previous picture; a good match returns to where it
    // began.
    cv::calcOpticalFlowPyrLK(s.next, s.previous, forward, backward, statusBackward, errorBackward,
                             kWindow, kLevels, stop);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (!statusForward[i] || !statusBackward[i] || errorForward[i] > kMaxPatchError)
            continue;
        const float dx = backward[i].x - s.points[i].x;
        const float dy = backward[i].y - s.points[i].y;
        // Squared lengths avoid a root: a return off by (0.6, 0.6) gives 0.72 and is kept, one off
        // by (0.6, 0.9) gives 1.17 and is dropped.
        if (dx * dx + dy * dy > kMaxForwardBackward * kMaxForwardBackward)
            continue;
        picturePoints.push_back(s.picture[i]);
        imagePoints.push_back({forward[i].x, forward[i].y});
    }
    // Until `start` takes the verified result, the next call has nothing to follow.
    s.active = false;
    return !picturePoints.empty();
}

}  // namespace korvel
