#pragma once

#include "platform/ar_platform.h"

namespace korvel {

// Bytes a pixel of a camera picture format; 0 for an unknown format.
int cameraBytesPerPixel(CameraPixelFormat format);

// `upright` (rows top first) turned a quarter counter-clockwise, as a phone's camera sensor
// delivers the view of a phone held upright: its top row is the upright picture's right column.
// Turning it a quarter clockwise gives the upright picture back. A picture whose size, stride
// or bytes do not agree is returned as is.
CameraImage turnedCounterClockwise(const CameraImage& upright);

}  // namespace korvel
