#pragma once

#include <string_view>
#include <vector>

namespace korvel::server {

// The pieces of text between separators, empty ones included ("a;;b" gives "a", "", "b").
std::vector<std::string_view> splitAt(std::string_view text, char separator);

// text without the spaces and tabs at either end.
std::string_view trimBlanks(std::string_view text);

}  // namespace korvel::server
