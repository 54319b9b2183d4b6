#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// Encodes a value for one URL path segment: every byte other than ASCII letters, digits,
// "-._~" and "!$'()*+,;=:@" becomes "%XX" with upper-case hexadecimal digits, so that ordinary
// values reach the server byte for byte. A value that is just "." or ".." is encoded whole.
std::string percentEncode(std::string_view value);

// Encodes a value so that it stays one value inside a segment that itself uses ";" and "-" as
// separators: every byte other than ASCII letters, digits and "-._~" becomes "%XX" (upper-case
// hexadecimal digits).
std::string percentEncodeUnreserved(std::string_view value);

// Reverses `percentEncode` (and any other percent-encoding). Nothing when a "%" is not followed
// by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view encoded);

}  // namespace korvel
