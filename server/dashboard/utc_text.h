#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::server {

// "YYYY-MM-DDTHH:MM:SSZ", the form the store keeps UTC times in; its texts sort as their times.
std::string utcText(std::chrono::sys_seconds instant);
// Reads such a text or its leading hour ("YYYY-MM-DDTHH") or minute ("YYYY-MM-DDTHH:MM") as
// the time it starts at; nullopt for anything else.
std::optional<std::chrono::sys_seconds> parseUtcText(std::string_view text);

}  // namespace korvel::server
