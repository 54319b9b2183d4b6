/*
 * Turns colour text into a Color. A leading '#' sends the rest to parseHex(), where the number of
 * digits decides the format; other text is lowercased and searched for in kNames. Both paths
 * report failure as an empty optional, without throwing for bad input.
 */
#include "engine/math/color_utility.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace korvel {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    std::string_view name;
    std::uint32_t rgba;
};

// Names must be lower case, as they are compared with lowercased text. Values are packed as
// 0xRRGGBBAA.
constexpr std::array<NamedColor, 23> kNames{{
    {"aqua", 0x00ffffff},    {"black", 0x000000ff},     {"blue", 0x0000ffff},
    {"brown", 0xa52a2aff},   {"cyan", 0x00ffffff},      {"darkblue", 0x0000a0ff},
    {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},     {"grey", 0x808080ff},
    {"gray", 0x808080ff},    {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff}, {"maroon", 0x800000ff},    {"navy", 0x000080ff},
    {"olive", 0x808000ff},   {"orange", 0xffa500ff},    {"purple", 0x800080ff},
    {"red", 0xff0000ff},     {"silver", 0xc0c0c0ff},    {"teal", 0x008080ff},
    {"white", 0xffffffff},   {"yellow", 0xffff00ff},
}};

std::optional<Color> parseHex(std::string_view digits) {
    const std::size_t n = digits.size();
    // A lone '#' leaves no digits and is rejected here too.
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return std::nullopt;
    const bool shortForm = n <= 4;
    const std::size_t channels = shortForm ? n : n / 2;
    // Alpha starts at 1, so forms with three or six digits come out opaque.
    std::array<float, 4> values{0, 0, 0, 1};
    for (std::size_t i = 0; i < channels; ++i) {
        int value;
        if (shortForm) {
            const int d = hexDigit(digits[i]);
            if (d < 0)
                return std::nullopt;
            // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and f becomes
            // 255.
            value = d * 17;
        } else {
            const int high = hexDigit(digits[2 * i]);
            const int low = hexDigit(digits[2 * i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            value = high * 16 + low;
        }
        values[i] = static_cast<float>(value) / 255.0f;
    }
    return Color{values[0], values[1], values[2], values[3]};
}

}  // namespace

std::optional<Color> parseHtmlColor(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        return parseHex(text.substr(1));
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedColor& named : kNames) {
        // Each cast keeps the low byte after the shift: 0xffa500ff gives 255, 165, 0, 255.
        if (named.name == lower)
            return Color::FromBytes(static_cast<std::uint8_t>(named.rgba >> 24),
                                    static_cast<std::uint8_t>(named.rgba >> 16),
                                    static_cast<std::uint8_t>(named.rgba >> 8),
                                    static_cast<std::uint8_t>(named.rgba));
    }
    return std::nullopt;
}

}  // namespace korvel
