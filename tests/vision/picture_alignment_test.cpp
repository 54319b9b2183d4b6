/*
 * Checks alignToPicture, which refines a rough homography by comparing the camera picture with the
 * picture kept in a target. Each test draws a procedural poster through a known homography. The
 * first shifts that homography's corners and expects alignment to bring them back close to the
 * truth. The other two pass in a view, target or homography that cannot be aligned, and expect
 * false with the homography unchanged.
 */
#include "platform/vision/picture_alignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <opencv2/imgproc.hpp>

#include "platform/vision/gray_conversion.h"
#include "platform/vision/homography_check.h"
#include "platform/vision/procedural_texture.h"
#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

GrayImage grayTexture(std::uint64_t seed) {
    std::string error;
    return toGray(proceduralTexture(kWidth, kHeight, seed), 0, error);
}

// The returned matrix shares the image's pixels, so drawing into it changes the image. It is valid
// only while the image lives and its pixel buffer is not reallocated.
cv::Mat asMat(GrayImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC1, image.pixels.data());
}

// The homography of a poster seen tilted, `tilt` pixels of perspective on its right side.
Homography seenTilted(double tilt) {
    const std::vector<cv::Point2f> from{{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    // A tilt of 40 puts the right corners at (430, 180) and (440, 310): that side is 130 pixels
    // high against 250 on the left.
    const std::vector<cv::Point2f> to{
        {170, 120},
        {static_cast<float>(470 - tilt), static_cast<float>(140 + tilt)},
        {static_cast<float>(480 - tilt), static_cast<float>(350 - tilt)},
        {160, 370}};
    const cv::Mat h = cv::getPerspectiveTransform(from, to);
    Homography out;
    for (int i = 0; i < 9; ++i)
        out[static_cast<std::size_t>(i)] = h.at<double>(i / 3, i % 3);
    return out;
}

// The same view with its corners moved up to `pixels` off, as a blurred detection leaves them.
Homography offBy(const Homography& h, int width, int height, double pixels) {
    std::array<Point2, 4> c;
    projectCorners(h, width, height, c);
    const std::vector<cv::Point2f> from{{0, 0},
                                        {static_cast<float>(width), 0},
                                        {static_cast<float>(width), static_cast<float>(height)},
                                        {0, static_cast<float>(height)}};
    const float d = static_cast<float>(pixels);
    // Each corner moves in its own direction, so a plain shift cannot undo the error. The first
    // moves farthest, about 1.12 times d: 10.1 pixels for 9.
    const std::vector<cv::Point2f> to{{c[0].x + d, c[0].y - d * 0.5f},
                                      {c[1].x + d * 0.7f, c[1].y + d * 0.7f},
                                      {c[2].x - d * 0.3f, c[2].y + d},
                                      {c[3].x + d * 0.6f, c[3].y - d * 0.8f}};
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    Homography out;
    for (int i = 0; i < 9; ++i)
        out[static_cast<std::size_t>(i)] = m.at<double>(i / 3, i % 3);
    return out;
}

double worstCornerError(const Homography& a, const Homography& b, int width, int height) {
    std::array<Point2, 4> ca;
    std::array<Point2, 4> cb;
    projectCorners(a, width, height, ca);
    projectCorners(b, width, height, cb);
    double worst = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(double(ca[i].x) - cb[i].x, double(ca[i].y) - cb[i].y));
    return worst;
}

// A camera picture of poster `seed` through `h` over a background texture, blurred.
GrayImage cameraPicture(std::uint64_t seed, const Homography& h, double blur) {
    GrayImage poster = grayTexture(seed);
    GrayImage picture = grayTexture(seed + 100);
    cv::Mat view = asMat(picture);
    const cv::Matx33d m(h.data());
    cv::Mat warped;
    cv::Mat mask;
    // The matrix maps poster to camera pixels; without WARP_INVERSE_MAP, OpenCV inverts it itself.
    cv::warpPerspective(asMat(poster), warped, cv::Mat(m), view.size(), cv::INTER_LINEAR);
    // A white poster warped the same way marks the pixels it covers. Nearest-neighbour sampling
    // keeps the mask at 0 or 255, so the background stays wherever the poster does not reach.
    cv::warpPerspective(cv::Mat(poster.height, poster.width, CV_8UC1, cv::Scalar(255)), mask,
                        cv::Mat(m), view.size(), cv::INTER_NEAREST);
    warped.copyTo(view, mask);
    // Blurring after the poster is pasted also mixes its edges with the background. The result has
    // the view's size and type, so it lands in the buffer of `picture`.
    if (blur > 0.0)
        cv::GaussianBlur(view, view, cv::Size(), blur);
    return picture;
}

TEST(PictureAlignment, ABlurredViewIsAlignedOnTheTargetsPictureToAPixelAndAHalf) {
    const auto database = posterDatabase(1);
    const Target& target = database->targets()[0];
    ASSERT_EQ(target.picture.width, TargetDatabase::kAlignmentSide);
    struct Case {
        const char* name;
        double tilt;
        double blur;
        double offBy;
    };
    const Case cases[] = {
        {"facing, sharp", 0, 0, 6},
        {"facing, blurred", 0, 3, 9},
        {"tilted, blurred", 40, 3, 9},
        {"tilted, strongly blurred", 40, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Homography truth = seenTilted(c.tilt);
        const GrayImage camera = cameraPicture(1, truth, c.blur);
        Homography h = offBy(truth, target.referenceWidth, target.referenceHeight, c.offBy);
        // Makes sure the start is really off, by at least 8.1 pixels for a case of 9, so that the
        // limit below proves an improvement.
        ASSERT_GE(worstCornerError(h, truth, target.referenceWidth, target.referenceHeight),
                  c.offBy * 0.9);
        ASSERT_TRUE(alignToPicture(camera, target, h));
        EXPECT_LE(worstCornerError(h, truth, target.referenceWidth, target.referenceHeight), 1.5);
    }
}

TEST(PictureAlignment, AViewThatDoesNotShowTheTargetLeavesTheHomographyAsItWas) {
    const auto database = posterDatabase(1);
    const Homography truth = seenTilted(20);
    const Homography start =
        offBy(truth, TargetDatabase::kReferenceSide, TargetDatabase::kReferenceSide * 3 / 4, 6);
    struct Case {
        const char* name;
        GrayImage camera;
        bool keepsPicture;
    };
    GrayImage flat;
    flat.width = kWidth;
    flat.height = kHeight;
    flat.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 128);
    // The first and last cases show a poster exactly where the truth puts it, so only the wrong
    // content or the lacking picture can cause the refusal.
    const Case cases[] = {
        {"another poster there", cameraPicture(2, truth, 1), true},
        {"a flat grey picture", flat, true},
        {"a target prepared without its picture", cameraPicture(1, truth, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that clearing its picture leaves the database's target intact.
        Target target = database->targets()[0];
        if (!c.keepsPicture)
            target.picture = {};
        Homography h = start;
        EXPECT_FALSE(alignToPicture(c.camera, target, h));
        EXPECT_EQ(h, start);
    }
}

TEST(PictureAlignment, ADegenerateHomographyIsRefusedAndLeftAsItWas) {
    const auto database = posterDatabase(1);
    const Target& target = database->targets()[0];
    const GrayImage camera = cameraPicture(1, seenTilted(0), 1);
    const double nan = std::nan("");
    // The mirrored case maps x to 480 - 0.5x: the poster's left edge lands at 480 and its right
    // edge at 160, inside the picture but with left and right swapped.
    const Homography cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {nan, 0, 100, 0, nan, 100, 0, 0, 1},
        {1e30, 0, 0, 0, 1e30, 0, 0, 0, 1},
        {-0.5, 0, 480, 0, 0.5, 120, 0, 0, 1},  // mirrored
    };
    for (const Homography& start : cases) {
        SCOPED_TRACE(start[0]);
        Homography h = start;
        EXPECT_FALSE(alignToPicture(camera, target, h));
        // Compared as bytes because NaN never equals itself: == would fail on the second case even
        // when nothing was written.
        EXPECT_EQ(std::memcmp(h.data(), start.data(), sizeof(Homography)), 0);
    }
}

}  // namespace
}  // namespace korvel::testing
