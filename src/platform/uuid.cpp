/*
 * Builds version 4 UUIDs from 16 random bytes and checks text for the same layout.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <array>
#include <random>

namespace korvel {

std::string randomUuid() {
    std::array<unsigned char, 16> bytes{};
    // A failure (-1) and a short read both differ from 16; the fallback then replaces all the
    // bytes.
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones
        // `isUuid` tests.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

// Checks the shape alone: the version and variant digits may be any hexadecimal digit, but upper
// case is refused.
bool isUuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace korvel
