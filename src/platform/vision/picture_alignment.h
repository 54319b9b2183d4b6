#pragma once

#include "platform/vision/target_database.h"

namespace korvel {

// Refines `homography` (target reference pixels to `camera` pixels) by aligning the target's
// own reduced picture with the camera picture, pixel by pixel. Feature points under blur sit
// where blur moved them, and a pose resting on them alone stays off by as much; the picture as a
// whole does not move under a symmetric blur. False, `homography` untouched, when the target
// keeps no picture or the alignment does not settle on a close, well-correlated fit (an
// occluded, dark or strongly foreshortened view).
bool alignToPicture(const GrayImage& camera, const Target& target, Homography& homography);

}  // namespace korvel
