#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace korvel::server {

// The statistics document is flat; anything nested deeper is not a client's document.
inline constexpr std::size_t kStatsDocumentMaxDepth = 16;

// The largest magnitude of each component of a duration text: the client leaves whole days out,
// so a span is below 24 hours (1439 minutes, 59 seconds).
inline constexpr std::int64_t kDurationMaxMinutes = 24 * 60 - 1;
inline constexpr std::int64_t kDurationMaxSeconds = 59;

// Reads a duration text "{minutes}m{seconds}" ("1m15", "182m5", "0m-5") into seconds; nullopt
// when it is not one, or a component is out of range or the two have opposite signs.
std::optional<std::int64_t> parseDurationText(std::string_view text);

// Reads a date node's members ("2023-7-4", "9h5m7", UTC) into "2023-07-04T09:05:07Z"; nullopt
// when they are no calendar day and time of day.
std::optional<std::string> parseDateNode(std::string_view date, std::string_view time);

enum class StatsDocumentError { None, NotAnObject, TooDeep };

// Summarises a statistics document; nullopt when the text is not a JSON object or nests deeper
// than kStatsDocumentMaxDepth. Missing members are left empty and unreadable durations are
// marked invalid: the client's document is stored whatever it holds.
std::optional<StatsDocument> summariseStatsDocument(std::string text, StatsDocumentError& error);

}  // namespace korvel::server
