#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvel {

class Texture2D;

enum class ImageFormat { Unknown, Png, Jpeg };

// Pictures bigger than this are refused before any pixel is decoded.
struct ImageLimits {
    int maxWidth = 8192;
    int maxHeight = 8192;
    std::size_t maxDecodedBytes = std::size_t{64} << 20;  // RGBA8
};

// Format and size read from the header alone.
struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;
    int height = 0;
    std::string error;  // empty when the header was read and the size is within the limits
    bool ok() const { return error.empty(); }
};

// RGBA8 pixels, bottom row first, as Texture2D keeps them.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;
    bool ok() const { return error.empty(); }
};

// PNG and JPEG decoding, PNG encoding. Thread-safe: the HTTP backend decodes downloaded
// textures on a worker thread.
class ImageCodec {
  public:
    virtual ~ImageCodec() = default;

    virtual ImageInfo readInfo(std::span<const std::uint8_t> bytes) const = 0;
    virtual DecodedImage decode(std::span<const std::uint8_t> bytes) const = 0;
    // `rgba` holds width × height × 4 bytes, bottom row first. Empty on failure.
    virtual std::vector<std::uint8_t> encodePng(int width, int height,
                                                std::span<const std::uint8_t> rgba) const = 0;

    // A new texture with the decoded picture, or null with `error` set.
    std::shared_ptr<Texture2D> decodeTexture(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr) const;
    // Replaces the pixels and size of `texture`; on failure the texture is left as it was.
    bool loadImage(Texture2D& texture, std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> encodePng(const Texture2D& texture) const;

    // Format told by the first bytes.
    static ImageFormat sniffFormat(std::span<const std::uint8_t> bytes);
};

}  // namespace korvel
