#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The e-mail address among recognised words (split at spaces, line feeds and carriage returns):
// the last word holding "@" and none of "/?#&%"; empty when there is none.
std::string cardAddress(std::string_view text);

}  // namespace korvel
