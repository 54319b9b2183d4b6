/*
 * Walks a PNG chunk by chunk. Each chunk is first checked to fit in the remaining bytes and to
 * match its CRC, and only then is its type looked at. The first chunk supplies the returned
 * dimensions, and the walk succeeds only at an IEND that ends the input after some IDAT was seen.
 */
#include "core/png_check.h"

#include <zlib.h>

namespace korvel::server {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kMaxDimension = 32768;

std::uint32_t readBigEndian(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Greyscale is 0 and palette 3; the other accepted types have several samples per pixel and allow
// only 8 or 16 bits each.
bool validDepth(unsigned colourType, unsigned depth) {
    switch (colourType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

}  // namespace

std::optional<PngInfo> inspectPng(std::string_view bytes) {
    if (!bytes.starts_with(kSignature))
        return std::nullopt;
    std::size_t at = kSignature.size();
    PngInfo info;
    bool first = true;
    bool sawData = false;
    while (true) {
        // The smallest chunk has 12 bytes: length, type and CRC, 4 each. Since at never passes the
        // end, the subtraction cannot wrap.
        if (bytes.size() - at < 12)
            return std::nullopt;
        const std::uint32_t length = readBigEndian(bytes, at);
        // Compared by subtracting from the bytes left, because adding to a huge length could
        // overflow. With 40 bytes left, length may be at most 28.
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        const std::uint32_t stored = readBigEndian(bytes, at + 8 + length);
        // The CRC covers type and data but not the length field, hence the start at at + 4 and the
        // 4 extra bytes.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0),
                                reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
        if (crc != stored)
            return std::nullopt;
        // Moves to the next chunk: after the signature and a 13-byte IHDR, at is 8 + 12 + 13 = 33.
        at += 12 + length;

        if (first) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            info.width = readBigEndian(data, 0);
            info.height = readBigEndian(data, 4);
            const auto depth = static_cast<unsigned char>(data[8]);
            const auto colourType = static_cast<unsigned char>(data[9]);
            if (info.width == 0 || info.height == 0 || info.width > kMaxDimension ||
                info.height > kMaxDimension || !validDepth(colourType, depth)) {
                return std::nullopt;
            }
            first = false;
        } else if (type == "IHDR") {
            return std::nullopt;
        } else if (type == "IDAT") {
            sawData = true;
        } else if (type == "IEND") {
            // Already past this chunk, at differs from the size when bytes trail after IEND.
            if (!sawData || length != 0 || at != bytes.size())
                return std::nullopt;
            return info;
        }
    }
}

}  // namespace korvel::server
