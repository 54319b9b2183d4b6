#pragma once

#include <string>

#include "platform/ar_platform.h"
#include "platform/vision/vision_types.h"

namespace korvel {

// Luminance of a camera picture, scaled down (aspect kept) when wider than `maxWidth`.
// An empty result with `error` set for a picture that is empty, of an unknown format or whose
// buffer is shorter than its size says.
GrayImage toGray(const CameraImage& image, int maxWidth, std::string& error);

// True when the buffer holds `height` rows of `stride` bytes, each at least a row of pixels.
bool cameraImageConsistent(const CameraImage& image);

}  // namespace korvel
