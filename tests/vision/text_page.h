#pragma once

#include <cstdint>

#include "platform/ar_platform.h"
#include "platform/vision/vision_types.h"

namespace korvel::testing {

// A printed page of text drawn from a seed (RGB888): a title and paragraphs of made-up words
// in one typeface, as flyers and business cards are. Pages of different seeds share their
// letter shapes, so their features look much alike.
CameraImage textPage(int width, int height, std::uint64_t seed);

// Homography from a page of `pageWidth` x `pageHeight` pixels to a camera picture of
// `width` x `height` with a vertical field of view of 50 degrees: the page, `pageHeightFraction`
// of the picture high when seen straight on, centred, then turned `yaw` degrees about its
// vertical axis, tilted `pitch` degrees about its horizontal one and rolled `roll` degrees.
Homography pageView(int pageWidth, int pageHeight, int width, int height, double pageHeightFraction,
                    double yaw, double pitch, double roll);

// The camera picture (RGB888) of `page` seen through `view` over a textured background, with
// a Gaussian blur of `blur` pixels and sensor noise of `noise` grey levels.
CameraImage photograph(const CameraImage& page, const Homography& view, int width, int height,
                       std::uint64_t seed, double blur, double noise);

}  // namespace korvel::testing
