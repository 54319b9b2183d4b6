#pragma once

#include <string>
#include <string_view>

namespace korvel::server {

// Text made safe inside HTML elements and quoted attributes: & < > " ' as entities.
std::string htmlEscape(std::string_view text);

}  // namespace korvel::server
