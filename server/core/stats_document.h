#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace korvel::server {

// Reads a duration text "{minutes}m{seconds}" ("1m15", "182m5", "0m-5") into seconds.
std::optional<std::int64_t> parseDurationText(std::string_view text);

// Summarises a statistics document; nullopt when the text is not a JSON object. Missing members
// are left empty: the client's document is stored whatever it holds.
std::optional<StatsDocument> summariseStatsDocument(std::string text);

}  // namespace korvel::server
