/*
 * Decodes a picture by handing its bytes to the libpng or libjpeg decoder, chosen by sniffFormat,
 * and encodes PNG through stb_image_write. Pixels in memory keep the bottom row first: the
 * decoders deliver them so, and encoding turns the rows over before writing. Failures come back as
 * values, an error text from reading and an empty vector from encoding.
 */
#include "platform/png_jpeg/png_jpeg_image_codec.h"

#include <cstring>
#include <string>

#include "platform/png_jpeg/libjpeg_decoder.h"
#include "platform/png_jpeg/libpng_decoder.h"

// The PNG writer is compiled here, private to this file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace korvel {

namespace {

// Write callback for stb; context is the vector encodePng returns. It appends, so the output may
// arrive in several blocks.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Copies rows in reverse order: PNG files keep the top row first, textures the bottom row.
std::vector<std::uint8_t> flipRows(const std::uint8_t* pixels, int width, int height) {
    // Widened before multiplying, so the row offsets below are not computed in int.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> out(stride * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&out[(height - 1 - y) * stride], pixels + y * stride, stride);
    }
    return out;
}

}  // namespace

ImageInfo PngJpegImageCodec::readInfo(std::span<const std::uint8_t> bytes) const {
    switch (sniffFormat(bytes)) {
        case ImageFormat::Png:
            return readPngInfo(bytes, limits_);
        case ImageFormat::Jpeg:
            return readJpegInfo(bytes, limits_);
        case ImageFormat::Unknown:
            break;
    }
    ImageInfo info;
    info.error = "not a PNG or JPEG picture";
    return info;
}

DecodedImage PngJpegImageCodec::decode(std::span<const std::uint8_t> bytes) const {
    switch (sniffFormat(bytes)) {
        case ImageFormat::Png:
            return decodePng(bytes, limits_);
        case ImageFormat::Jpeg:
            return decodeJpeg(bytes, limits_);
        case ImageFormat::Unknown:
            break;
    }
    DecodedImage image;
    image.error = "not a PNG or JPEG picture";
    return image;
}

std::vector<std::uint8_t> PngJpegImageCodec::encodePng(int width, int height,
                                                       std::span<const std::uint8_t> rgba) const {
    std::vector<std::uint8_t> png;
    // flipRows copies height rows of width * 4 bytes without checking, so the size must match
    // exactly: 2 x 3 pixels need 24 bytes. The signs are tested first because a negative value
    // would turn huge in the cast.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return png;
    }
    const std::vector<std::uint8_t> topFirst = flipRows(rgba.data(), width, height);
    // A failed write may have appended some bytes already; clearing them keeps empty as the one
    // sign of failure.
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, topFirst.data(), width * 4)) {
        png.clear();
    }
    return png;
}

}  // namespace korvel
