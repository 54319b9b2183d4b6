// Feeds arbitrary bytes to the picture decoder that every downloaded texture goes through. A
// decode must either fail cleanly or give a picture whose size agrees with its header, stays
// within the limits, and survives a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace {

// Smaller than the product's limits so that each input decodes quickly.
constexpr korvel::ImageLimits kLimits{2048, 2048, std::size_t{8} << 20};
// Pictures up to this many pixels are also encoded and decoded again.
constexpr std::size_t kRoundTripPixels = 64 * 64;

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const korvel::PngJpegImageCodec codec(kLimits);
    const std::span<const std::uint8_t> bytes(data, size);

    const korvel::ImageInfo info = codec.readInfo(bytes);
    const korvel::DecodedImage image = codec.decode(bytes);
    if (!image.ok()) {
        check(image.rgba.empty());
        return 0;
    }
    check(info.ok());
    check(image.width == info.width && image.height == info.height);
    check(image.width > 0 && image.height > 0);
    check(image.width <= kLimits.maxWidth && image.height <= kLimits.maxHeight);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    check(image.rgba.size() == pixels * 4);
    check(image.rgba.size() <= kLimits.maxDecodedBytes);

    if (pixels <= kRoundTripPixels) {
        const auto png = codec.encodePng(image.width, image.height, image.rgba);
        check(!png.empty());
        const korvel::DecodedImage again = codec.decode(png);
        check(again.ok() && again.width == image.width && again.height == image.height);
        check(again.rgba == image.rgba);
    }
    return 0;
}
