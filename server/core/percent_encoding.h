#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::server {

// Decodes %XX escapes of one URL segment. Any malformed escape ("%", "%4", "%zz") makes the whole
// segment invalid; "+" stays "+" because these are path segments, not form fields.
std::optional<std::string> percentDecode(std::string_view text);

// Escapes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~").
std::string percentEncode(std::string_view text);

}  // namespace korvel::server
