/*
 * Builds the texture-level helpers on the decode and encodePng overrides of a concrete codec. Both
 * decoding paths check the image's own error before any texture is created or changed. Format
 * detection stands apart and looks only at leading bytes.
 */
#include "platform/image_codec.h"

#include <algorithm>
#include <array>

#include "engine/render/texture2d.h"

namespace korvel {

// Writes to `error` only on failure; after a success the caller's string keeps its old content.
std::shared_ptr<Texture2D> ImageCodec::decodeTexture(std::span<const std::uint8_t> bytes,
                                                     std::string* error) const {
    DecodedImage image = decode(bytes);
    if (!image.ok()) {
        if (error)
            *error = image.error;
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>();
    texture->loadRawData(image.width, image.height, std::move(image.rgba));
    return texture;
}

bool ImageCodec::loadImage(Texture2D& texture, std::span<const std::uint8_t> bytes) const {
    DecodedImage image = decode(bytes);
    if (!image.ok())
        return false;
    texture.loadRawData(image.width, image.height, std::move(image.rgba));
    return true;
}

std::vector<std::uint8_t> ImageCodec::encodePng(const Texture2D& texture) const {
    return encodePng(texture.width(), texture.height(), texture.rawData());
}

ImageFormat ImageCodec::sniffFormat(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1A, '\n'};
    static constexpr std::array<std::uint8_t, 3> kJpeg = {0xFF, 0xD8, 0xFF};
    // The size test comes first because std::equal reads as many bytes as the signature has; a
    // 5-byte input skips this test but can still match JPEG.
    if (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin())) {
        return ImageFormat::Png;
    }
    if (bytes.size() >= kJpeg.size() && std::equal(kJpeg.begin(), kJpeg.end(), bytes.begin())) {
        return ImageFormat::Jpeg;
    }
    return ImageFormat::Unknown;
}

}  // namespace korvel
