#pragma once

#include <cstdint>
#include <span>

#include "platform/image_codec.h"

namespace korvel {

// JPEG decoding on libjpeg-turbo, which the codec uses instead of stb_image's JPEG decoder: that
// one trusts lying Huffman tables and reads past them. Corrupt data is an error, not a picture
// patched with grey; pictures beyond `limits`, or needing more decoder memory than four times
// their decoded size, are refused before any pixel is decoded.
ImageInfo readJpegInfo(std::span<const std::uint8_t> bytes, const ImageLimits& limits);
DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

}  // namespace korvel
