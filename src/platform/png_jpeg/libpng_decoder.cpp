#include "platform/png_jpeg/libpng_decoder.h"

#include <png.h>

#include <string>

namespace korvel {

namespace {

std::string sizeProblem(const ImageLimits& limits, png_uint_32 width, png_uint_32 height) {
    const auto decoded = static_cast<unsigned long long>(width) * height * 4;
    if (width == 0 || height == 0)
        return "picture without pixels";
    if (width > static_cast<png_uint_32>(limits.maxWidth) ||
        height > static_cast<png_uint_32>(limits.maxHeight) || decoded > limits.maxDecodedBytes) {
        return "picture too large: " + std::to_string(width) + " x " + std::to_string(height);
    }
    return {};
}

// Reads the header into `image`; the caller frees it. Empty on success.
std::string beginRead(png_image& image, std::span<const std::uint8_t> bytes,
                      const ImageLimits& limits) {
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::string("unreadable PNG header: ") + image.message;
    return sizeProblem(limits, image.width, image.height);
}

}  // namespace

ImageInfo readPngInfo(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    png_image image{};
    ImageInfo info;
    info.format = ImageFormat::Png;
    info.error = beginRead(image, bytes, limits);
    info.width = static_cast<int>(image.width);
    info.height = static_cast<int>(image.height);
    png_image_free(&image);
    return info;
}

DecodedImage decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    png_image image{};
    DecodedImage decoded;
    decoded.error = beginRead(image, bytes, limits);
    if (!decoded.error.empty()) {
        png_image_free(&image);
        return decoded;
    }
    image.format = PNG_FORMAT_RGBA;
    // 16-bit samples without a colour space chunk are taken as sRGB, as every viewer shows them,
    // rather than as linear light.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const auto stride = static_cast<png_int_32>(image.width * 4);
    decoded.rgba.resize(PNG_IMAGE_BUFFER_SIZE(image, stride));
    // A negative stride stores the bottom row first, as textures keep them.
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), -stride, nullptr)) {
        decoded.error = std::string("cannot decode PNG: ") + image.message;
        decoded.rgba.clear();
        png_image_free(&image);
        return decoded;
    }
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    return decoded;
}

}  // namespace korvel
