#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ar_platform.h"

namespace korvel {

// Converts a picture as OpenCV's capture and decoders give it (1 channel grey, 3 BGR or 4 BGRA,
// rows top first, `stride` bytes a row) into RGB888 in `frame`, reusing its buffer. False for
// another number of channels or an empty picture.
bool rgbFromCapture(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                    int channels, CameraImage& frame);

// The GRAYSCALE picture of an RGB888 one, into `out`, reusing its buffer. False when `rgb` is
// not a consistent RGB888 picture.
bool grayFromRgb(const CameraImage& rgb, CameraImage& out);

// `upright` (RGB888 or GRAYSCALE) turned a quarter counter-clockwise into `out`, reusing its
// buffer: the top row of `out` is the right column of `upright`. False when `upright` is not a
// consistent picture of one of those formats.
bool turnCounterClockwise(const CameraImage& upright, CameraImage& out);

}  // namespace korvel
