#include "engine/math/color_utility.h"

#include <algorithm>
#include <array>
#include <cctype>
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
    Color color;
};

constexpr std::array kNames{
    NamedColor{"red", {1, 0, 0, 1}},
    NamedColor{"cyan", {0, 1, 1, 1}},
    NamedColor{"blue", {0, 0, 1, 1}},
    NamedColor{"darkblue", {0, 0, 0.627451f, 1}},
    NamedColor{"lightblue", {0.678431f, 0.847059f, 0.901961f, 1}},
    NamedColor{"purple", {0.501961f, 0, 0.501961f, 1}},
    NamedColor{"yellow", {1, 1, 0, 1}},
    NamedColor{"lime", {0, 1, 0, 1}},
    NamedColor{"fuchsia", {1, 0, 1, 1}},
    NamedColor{"magenta", {1, 0, 1, 1}},
    NamedColor{"white", {1, 1, 1, 1}},
    NamedColor{"silver", {0.752941f, 0.752941f, 0.752941f, 1}},
    NamedColor{"grey", {0.501961f, 0.501961f, 0.501961f, 1}},
    NamedColor{"gray", {0.501961f, 0.501961f, 0.501961f, 1}},
    NamedColor{"black", {0, 0, 0, 1}},
    NamedColor{"orange", {1, 0.647059f, 0, 1}},
    NamedColor{"brown", {0.647059f, 0.164706f, 0.164706f, 1}},
    NamedColor{"maroon", {0.501961f, 0, 0, 1}},
    NamedColor{"green", {0, 0.501961f, 0, 1}},
    NamedColor{"olive", {0.501961f, 0.501961f, 0, 1}},
    NamedColor{"navy", {0, 0, 0.501961f, 1}},
    NamedColor{"teal", {0, 0.501961f, 0.501961f, 1}},
    NamedColor{"aqua", {0, 1, 1, 1}},
};

std::optional<Color> parseHex(std::string_view digits) {
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return std::nullopt;
    const bool shortForm = n <= 4;
    const std::size_t channels = shortForm ? n : n / 2;
    std::array<float, 4> values{0, 0, 0, 1};
    for (std::size_t i = 0; i < channels; ++i) {
        int value;
        if (shortForm) {
            const int d = hexDigit(digits[i]);
            if (d < 0)
                return std::nullopt;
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
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedColor& named : kNames) {
        if (named.name == lower)
            return named.color;
    }
    return std::nullopt;
}

}  // namespace korvel
