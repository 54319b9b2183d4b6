#pragma once

#include <string>
#include <string_view>

namespace korvel::utf8 {

// Decodes UTF-8; malformed bytes each become U+FFFD, so any input decodes.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t codePoint);
// Number of code points, counting malformed bytes as one each.
std::size_t length(std::string_view text);

}  // namespace korvel::utf8
