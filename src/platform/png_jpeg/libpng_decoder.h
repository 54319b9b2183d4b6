#pragma once

#include <cstdint>
#include <span>

#include "platform/image_codec.h"

namespace korvel {

// PNG decoding on libpng, which the codec uses instead of stb_image: stb reserves memory for
// whatever size a chunk or its compressed stream claims, so a small file can ask for gigabytes.
// libpng inflates row by row into a picture whose size is checked against `limits` first.
ImageInfo readPngInfo(std::span<const std::uint8_t> bytes, const ImageLimits& limits);
DecodedImage decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

}  // namespace korvel
