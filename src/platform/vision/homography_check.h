#pragma once

#include <array>

#include "platform/vision/vision_types.h"

namespace korvel {

// Maps a picture point through a homography; false when it lands behind the camera.
bool projectPoint(const Homography& h, Point2 in, Point2& out);

// Corners of a w x h picture seen through `h`: top-left, top-right, bottom-right, bottom-left.
bool projectCorners(const Homography& h, int width, int height, std::array<Point2, 4>& corners);

// Whether a homography can be a flat picture seen by a camera: the corners are in front of it,
// form a convex, unmirrored quadrilateral of a sensible size, without needle-thin angles or
// extreme foreshortening. Rejects most homographies that RANSAC fits to chance matches.
bool plausibleHomography(const Homography& h, int pictureWidth, int pictureHeight, int frameWidth,
                         int frameHeight);

}  // namespace korvel
