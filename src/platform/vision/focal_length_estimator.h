#pragma once

#include <array>
#include <deque>
#include <optional>

#include "platform/vision/vision_types.h"

namespace korvel {

// The focal length of an uncalibrated camera, from the homographies of the flat targets it
// recognises and follows. A picture of a plane seen at an angle fixes the focal length of a
// camera with square pixels and its principal point at the centre: the plane's two axes must
// come out perpendicular and of equal length. Views seen nearly face on say nothing and are left
// out. From the recent informative views, the estimate is the focal length under which poses
// project the targets' corners closest to where their homographies put them.
class FocalLengthEstimator {
  public:
    // Views the estimate needs before it is given.
    static constexpr int kMinViews = 2;

    // One verified view: `homography` maps the pixels of a reference picture `referenceWidth` x
    // `referenceHeight`, printed `printedWidth` x `printedHeight`, into a camera picture
    // `width` x `height`. True when the view was informative and taken in.
    bool add(const Homography& homography, int width, int height, int referenceWidth,
             int referenceHeight, double printedWidth, double printedHeight);

    // The camera's vertical field of view, degrees, once enough views were taken in.
    std::optional<double> verticalFovDegrees() const;

    void reset() {
        views_.clear();
        estimate_.reset();
    }

  private:
    struct View {
        std::array<Point2, 4> corners;  // of the target in the picture, normalised by its height
        double width = 0.0;             // printed size, metres
        double height = 0.0;
        double aspect = 0.0;  // picture width over height
        double focal = 0.0;   // of this view alone, over the picture height
    };
    std::optional<double> fit() const;

    std::deque<View> views_;          // most recent last
    std::optional<double> estimate_;  // focal length over picture height
};

}  // namespace korvel
