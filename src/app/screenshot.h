#pragma once

#include <filesystem>

#include "engine/core/log.h"

namespace korvel {

class ImageCodec;

// Writes what the framebuffer shows as a PNG (atomically) and logs that it did at `written`;
// logs and returns false on failure.
bool writeScreenshot(const ImageCodec& codec, unsigned framebuffer, int width, int height,
                     const std::filesystem::path& file, log::Level written = log::Level::Info);

}  // namespace korvel
