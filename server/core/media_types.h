#pragma once

#include <string>
#include <string_view>

namespace korvel::server {

// The Content-Type served for a media file, from its extension (case-insensitive).
std::string mediaType(std::string_view fileName);

}  // namespace korvel::server
