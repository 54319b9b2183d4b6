#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// Encodes a value for one URL path segment: every byte other than ASCII letters, digits and
// "-._~" becomes "%XX" with upper-case hexadecimal digits.
std::string percentEncode(std::string_view value);

// Reverses `percentEncode` (and any other percent-encoding). Nothing when a "%" is not followed
// by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view encoded);

}  // namespace korvel
