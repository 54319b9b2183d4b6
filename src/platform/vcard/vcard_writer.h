#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct VCardContact {
    std::string givenName;
    std::string name;
    std::string mobile;
    std::string home;
    std::string email;
};

// Escapes a vCard text value: backslash, comma, semicolon and line breaks are escaped, other
// control characters dropped, so that a value can neither end its property nor start another.
std::string escapeVCardValue(std::string_view value);

// One vCard 3.0 with CRLF line ends, long lines folded without splitting a UTF-8 character.
std::string formatVCard(const VCardContact& contact, std::string_view uid);

}  // namespace korvel
