#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/vision/vision_types.h"

namespace korvel {

// Reads a camera calibration as OpenCV's calibration tool writes it (YAML, XML or JSON):
// "camera_matrix" (3x3), optional "distortion_coefficients", "image_width", "image_height".
// On failure returns nothing and says why in `error`.
std::optional<CameraIntrinsics> loadCameraCalibration(const std::filesystem::path& file,
                                                      std::string& error);

}  // namespace korvel
