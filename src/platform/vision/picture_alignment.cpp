/*
 * Sharpens a rough homography by registering the target's reduced picture directly against the
 * camera picture. The starting homography places the target, a crop is cut around it, and OpenCV's
 * ECC search adjusts the mapping between the two pixel grids to raise their correlation. The
 * result is converted back to full coordinates and must pass correlation, shape and
 * corner-movement checks. The caller's homography is both the starting guess and the output, and
 * is written only after the last check.
 */
#include "platform/vision/picture_alignment.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/homography_check.h"

namespace korvel {

namespace {

constexpr int kIterations = 30;
constexpr double kEpsilon = 1e-4;
// Side in pixels of the Gaussian window ECC blurs with, so it must stay odd. It also widens the
// crop margin and sets the smallest usable crop.
constexpr int kSmoothing = 5;
// Correlation of the aligned pictures below which the fit is not trusted.
constexpr double kMinCorrelation = 0.6;
// Largest move of a corner, in parts of the target's diagonal in the camera picture.
constexpr double kMaxCornerMove = 0.08;

// Wraps the pixels without copying: the image must outlive the matrix, its rows must be packed
// without padding, and the matrix may only be read, as the constness is cast away.
cv::Mat asMat(const GrayImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC1,
                   const_cast<std::uint8_t*>(image.pixels.data()));
}

}  // namespace

bool alignToPicture(const GrayImage& camera, const Target& target, Homography& homography) {
    const GrayImage& picture = target.picture;
    if (picture.empty() || camera.empty() || target.referenceWidth <= 0 ||
        target.referenceHeight <= 0) {
        return false;
    }
    std::array<Point2, 4> before;
    if (!projectCorners(homography, target.referenceWidth, target.referenceHeight, before) ||
        !std::all_of(before.begin(), before.end(),
                     [](Point2 c) { return std::isfinite(c.x) && std::isfinite(c.y); })) {
        return false;
    }
    const double diagonal = std::hypot(before[2].x - before[0].x, before[2].y - before[0].y);
    // Only the part of the camera picture the target can move into is searched: the alignment
    // prepares (smooths, differentiates) all the picture it is given.
    float left = before[0].x, right = before[0].x, top = before[0].y, bottom = before[0].y;
    for (const Point2& c : before) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    // A diagonal of 500 pixels gives 0.08 * 500 + 5 = 45 pixels on each side: the largest accepted
    // corner move plus room for the blur.
    const double margin = kMaxCornerMove * diagonal + kSmoothing;
    // Clamps before the cast, since converting a double outside the range of int is undefined.
    // `size` itself is allowed because the far edge of a cv::Rect is exclusive.
    auto within = [](double v, int size) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size)));
    };
    const cv::Rect area(cv::Point(within(std::floor(left - margin), camera.width),
                                  within(std::floor(top - margin), camera.height)),
                        cv::Point(within(std::ceil(right + margin), camera.width),
                                  within(std::ceil(bottom + margin), camera.height)));
    // A target outside the camera picture clamps to an empty or thin strip, which ends here.
    if (area.width < kSmoothing * 2 || area.height < kSmoothing * 2)
        return false;
    // Pixel centres of the reduced picture in reference pixels, and the searched area's origin.
    const double sx = static_cast<double>(target.referenceWidth) / picture.width;
    const double sy = static_cast<double>(target.referenceHeight) / picture.height;
    // The half-pixel terms align centres rather than corners: with sx = 4, reduced pixel 0 maps to
    // 1.5, the middle of reference pixels 0 to 3.
    const cv::Matx33d toReference(sx, 0, 0.5 * sx - 0.5, 0, sy, 0.5 * sy - 0.5, 0, 0, 1);
    const cv::Matx33d toArea(1, 0, -area.x, 0, 1, -area.y, 0, 0, 1);
    const cv::Matx33d h(homography.data());
    // Read right to left: reduced picture to reference, to camera, to crop. ECC wants the map from
    // template to input, in this direction and in single precision here.
    cv::Mat warp(cv::Matx33f(toArea * h * toReference));
    double correlation = 0.0;
    try {
        correlation =
            cv::findTransformECC(asMat(picture), asMat(camera)(area), warp, cv::MOTION_HOMOGRAPHY,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                                                  kIterations, kEpsilon),
                                 cv::noArray(), kSmoothing);
    } catch (const cv::Exception&) {
        // ECC throws when the pictures do not correlate well enough to go on, so this is an
        // ordinary failed fit.
        return false;
    }
    // Written as a negation so that a NaN correlation is rejected too.
    if (!(correlation >= kMinCorrelation))
        return false;
    cv::Matx33d refined = toArea.inv() * cv::Matx33d(cv::Matx33f(warp)) * toReference.inv();
    if (!(std::fabs(refined(2, 2)) > 1e-12))
        return false;
    // A homography is defined only up to scale; the last element is brought to 1, after the check
    // above has ruled out dividing by almost zero.
    refined *= 1.0 / refined(2, 2);
    Homography out;
    for (int i = 0; i < 9; ++i)
        out[static_cast<std::size_t>(i)] = refined(i / 3, i % 3);
    std::array<Point2, 4> after;
    if (!projectCorners(out, target.referenceWidth, target.referenceHeight, after) ||
        !plausibleHomography(out, target.referenceWidth, target.referenceHeight, camera.width,
                             camera.height)) {
        return false;
    }
    // Guards against ECC settling on a neighbouring pattern: with a diagonal of 500 pixels, a
    // single corner moving more than 40 rejects the fit.
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::hypot(after[i].x - before[i].x, after[i].y - before[i].y) >
            kMaxCornerMove * diagonal) {
            return false;
        }
    }
    homography = out;
    return true;
}

}  // namespace korvel
