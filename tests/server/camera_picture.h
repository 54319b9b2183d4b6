#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/vision/synthetic_script.h"
#include "platform/vision/vision_types.h"

namespace korvel::server::testing {

// A camera picture as the client sends it for recognition: grey JPEG, 480 pixels on its longer
// side, with the intrinsics of the camera in its pixels.
struct CameraPicture {
    std::string jpeg;
    std::string intrinsics;  // {"fx","fy","cx","cy"}
};

// A camera picture of a camera with `intrinsics`, as the client sends it.
CameraPicture cameraPicture(const CameraImage& frame, const CameraIntrinsics& intrinsics);
// What a 640 x 480 synthetic camera (50 degrees vertical field of view) sees of the poster in
// `posterPng` (printed `width` metres wide) in the scene state `state`.
CameraPicture posterPicture(const std::filesystem::path& posterPng, double width,
                            const SyntheticKeyframe& state);
// The same over a poster picture (RGB888).
CameraPicture posterImagePicture(CameraImage poster, double width, const SyntheticKeyframe& state);
// The same over the generated poster of `seed`.
CameraPicture generatedPosterPicture(std::uint64_t seed, const SyntheticKeyframe& state);
// Writes the generated poster of `seed` (640 x 480) as a PNG file.
void writeGeneratedPoster(const std::filesystem::path& file, std::uint64_t seed);
// A PNG or JPEG file of one plain grey.
std::string plainPicture(int width, int height, const char* extension);

}  // namespace korvel::server::testing
