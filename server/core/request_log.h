#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::server {

// One log line per request: "METHOD TARGET STATUS BYTES ms". Control characters of the target
// are escaped so a request cannot forge log lines, long targets are cut, and the one-time token
// and the personal data of a game registration, and the e-mail of a business-card content
// request, are left out.
std::string requestLogLine(std::string_view method, std::string_view target, int status,
                           std::size_t bytes, double milliseconds);

}  // namespace korvel::server
