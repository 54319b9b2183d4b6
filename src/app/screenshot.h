#pragma once

#include <filesystem>

namespace korvel {

class ImageCodec;

// Writes what the framebuffer shows as a PNG (atomically); logs and returns false on failure.
bool writeScreenshot(const ImageCodec& codec, unsigned framebuffer, int width, int height,
                     const std::filesystem::path& file);

}  // namespace korvel
