/*
 * Turns PNG and JPEG bytes into RGBA pixels and writes RGBA pixels as PNG. Decoding first reads
 * the header and checks it against the limits, so an oversized picture is refused before its
 * pixels are unpacked. JPEG then goes to the libjpeg functions, while PNG loses its empty data
 * chunks and goes to stb. Pixels outside this codec's PNG calls run bottom row first, so rows are
 * flipped after a PNG is decoded and before one is encoded.
 */
#include "platform/stb/stb_image_codec.h"

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "platform/stb/libjpeg_decoder.h"
#include "platform/stb/png_chunks.h"

// The PNG decoder is compiled here, private to this file, with its own dimension guard on top of
// ours. JPEG goes to libjpeg-turbo.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace korvel {

namespace {

// The stb writer hands over encoded bytes through this callback; `context` is the vector that
// `encodePng` passed in.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Copies rows in reverse order: stb works top row first, textures bottom row first.
std::vector<std::uint8_t> flipRows(const std::uint8_t* pixels, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> out(stride * height);
    for (int y = 0; y < height; ++y) {
        // With a height of 3, row 0 lands in row 2, row 1 stays and row 2 lands in row 0.
        std::memcpy(&out[(height - 1 - y) * stride], pixels + y * stride, stride);
    }
    return out;
}

}  // namespace

ImageInfo StbImageCodec::readInfo(std::span<const std::uint8_t> bytes) const {
    ImageInfo info;
    info.format = sniffFormat(bytes);
    if (info.format == ImageFormat::Unknown) {
        info.error = "not a PNG or JPEG picture";
        return info;
    }
    // stb takes the length as an int, so a larger size would not survive the casts here and in
    // `decode`.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        info.error = "picture file too large";
        return info;
    }
    if (info.format == ImageFormat::Jpeg)
        return readJpegInfo(bytes, limits_);
    int components = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &info.width,
                               &info.height, &components)) {
        info.error = std::string("unreadable PNG header: ") + stbi_failure_reason();
        return info;
    }
    // Counts four bytes per pixel whatever the file stores, because `decode` asks for RGBA. The
    // product is formed in 64 bits, as it could overflow an int; 1000 x 500 gives 2,000,000 bytes.
    const auto decodedBytes = static_cast<unsigned long long>(info.width) *
                              static_cast<unsigned long long>(info.height) * 4;
    if (info.width <= 0 || info.height <= 0) {
        info.error = "picture without pixels";
    } else if (info.width > limits_.maxWidth || info.height > limits_.maxHeight ||
               decodedBytes > limits_.maxDecodedBytes) {
        info.error = "picture too large: " + std::to_string(info.width) + " x " +
                     std::to_string(info.height);
    }
    return info;
}

DecodedImage StbImageCodec::decode(std::span<const std::uint8_t> bytes) const {
    DecodedImage image;
    // Nothing is decoded unless the header passed, so the format, size and limit checks of
    // `readInfo` hold for the rest of this method.
    const ImageInfo info = readInfo(bytes);
    if (!info.ok()) {
        image.error = info.error;
        return image;
    }
    if (info.format == ImageFormat::Jpeg)
        return decodeJpeg(bytes, limits_);
    const std::optional<std::vector<std::uint8_t>> cleaned = pngWithoutEmptyDataChunks(bytes);
    // `input` only points into `cleaned` or the caller's bytes, so `cleaned` has to live until the
    // load is done. The cleaned copy is shorter than the original and still fits an int.
    const std::span<const std::uint8_t> input = cleaned ? *cleaned : bytes;
    int width = 0;
    int height = 0;
    int components = 0;
    // The final 4 forces RGBA output; `components` merely receives the channel count of the file.
    stbi_uc* pixels = stbi_load_from_memory(input.data(), static_cast<int>(input.size()), &width,
                                            &height, &components, 4);
    if (!pixels) {
        image.error = std::string("cannot decode PNG: ") + stbi_failure_reason();
        return image;
    }
    // The limits were checked against the header's size, so a different decoded size is refused
    // rather than passed on unchecked.
    if (width != info.width || height != info.height) {
        stbi_image_free(pixels);
        image.error = "picture size changed while decoding";
        return image;
    }
    image.width = width;
    image.height = height;
    // `flipRows` makes its own copy, which is why the stb buffer can be freed right after it.
    image.rgba = flipRows(pixels, width, height);
    stbi_image_free(pixels);
    return image;
}

std::vector<std::uint8_t> StbImageCodec::encodePng(int width, int height,
                                                   std::span<const std::uint8_t> rgba) const {
    std::vector<std::uint8_t> png;
    // `flipRows` and the writer read width * height * 4 bytes without looking at the span's size,
    // so a mismatch must stop here. The caller gets an empty vector, as it does when encoding
    // fails.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return png;
    }
    const std::vector<std::uint8_t> topFirst = flipRows(rgba.data(), width, height);
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, topFirst.data(), width * 4)) {
        png.clear();
    }
    return png;
}

}  // namespace korvel
