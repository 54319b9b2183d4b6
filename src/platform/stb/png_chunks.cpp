/*
 * Walks the PNG chunk list once and copies the stream only if an empty IDAT chunk turns up,
 * joining the ranges between the dropped chunks.
 */
#include "platform/stb/png_chunks.h"

#include <cstring>

namespace korvel {

namespace {

constexpr std::size_t kSignatureBytes = 8;
// Length, type and CRC around the data of a chunk.
constexpr std::size_t kChunkFrameBytes = 12;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> pngWithoutEmptyDataChunks(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSignatureBytes)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    bool dropped = false;
    std::size_t kept = 0;  // bytes[0, kept) are copied, or to be copied, unchanged
    std::size_t at = kSignatureBytes;
    while (bytes.size() - at >= kChunkFrameBytes) {
        const std::uint32_t length = bigEndian(&bytes[at]);
        // The loop condition leaves at least 12 bytes here, so the subtraction cannot wrap. A
        // chunk that claims more data than remains ends the walk, and its bytes stay as they are.
        if (length > bytes.size() - at - kChunkFrameBytes)
            break;
        const bool emptyData = length == 0 && std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
        if (emptyData) {
            out.insert(out.end(), bytes.begin() + static_cast<long>(kept),
                       bytes.begin() + static_cast<long>(at));
            dropped = true;
            // An empty IDAT at offset 33 copies the bytes before 33 and moves `kept` to 45, past
            // its length, type and CRC.
            kept = at + kChunkFrameBytes;
        }
        at += kChunkFrameBytes + length;
    }
    if (!dropped)
        return std::nullopt;
    out.insert(out.end(), bytes.begin() + static_cast<long>(kept), bytes.end());
    return out;
}

}  // namespace korvel
