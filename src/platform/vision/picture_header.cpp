/*
 * Finds the width and height of a PNG or JPEG from its leading bytes. The PNG reader is tried
 * first and the JPEG reader second; each checks its own signature, so a file of another kind falls
 * through to an empty result. Both formats store these numbers most significant byte first, and
 * share one helper for that.
 */
#include "platform/vision/picture_header.h"

#include <algorithm>
#include <array>

namespace korvel {

namespace {

// Does no bounds check: callers first make sure that `at + bytes` lies within the data. The bytes
// 0x04 0x38 give 0x0438 = 1080.
std::uint32_t bigEndian(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

std::optional<PictureSize> pngSize(std::span<const std::uint8_t> b) {
    constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), the chunk length (4), the type IHDR (4), the width (4) and
    // the height (4).
    if (b.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), b.begin()) ||
        b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') {
        return std::nullopt;
    }
    const std::uint32_t w = bigEndian(b, 16, 4);
    const std::uint32_t h = bigEndian(b, 20, 4);
    // Sizes beyond int are as oversized as any other.
    constexpr std::uint32_t kCap = 1u << 30;
    return PictureSize{static_cast<int>(std::min(w, kCap)), static_cast<int>(std::min(h, kCap))};
}

std::optional<PictureSize> jpegSize(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        const std::size_t length = bigEndian(b, at + 2, 2);
        // C4, C8 and CC lie in the start-of-frame range but carry no picture size.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // After marker and length comes one byte of sample precision, then the height at +5
            // and the width at +7, in that order.
            if (at + 9 > b.size())
                return std::nullopt;
            return PictureSize{static_cast<int>(bigEndian(b, at + 7, 2)),
                               static_cast<int>(bigEndian(b, at + 5, 2))};
        }
        if (length < 2)
            return std::nullopt;
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> declaredPictureSize(std::span<const std::uint8_t> bytes) {
    if (auto png = pngSize(bytes))
        return png;
    return jpegSize(bytes);
}

}  // namespace korvel
