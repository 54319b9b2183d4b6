#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::server {

// One log line per request: "METHOD TARGET STATUS BYTES ms". Control characters of the target
// are escaped so a request cannot forge log lines, long targets are cut, and the one-time token
// and the participant's personal data of a game registration are left out.
std::string requestLogLine(std::string_view method, std::string_view target, int status,
                           std::size_t bytes, double milliseconds);

}  // namespace korvel::server
