#pragma once

#include <optional>
#include <string_view>

#include "engine/math/color.h"

namespace korvel {

// Colours written as in HTML: "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" in hexadecimal digits of
// either case, or one of a few basic names ("red", "green", "blue", "white", "black", "yellow",
// "cyan", "magenta", "grey"/"gray", "lime", ...). Anything else is not a colour.
std::optional<Color> parseHtmlColor(std::string_view text);

}  // namespace korvel
