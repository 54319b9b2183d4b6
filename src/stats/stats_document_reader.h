#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// What the start-up resend reads of a statistics document found on disk.
struct StatsDocumentInfo {
    std::string markerId;
    std::string closedStatus;
};

// The server refuses larger uploads, so a larger file can never be sent.
inline constexpr std::size_t kMaxStatsDocumentBytes = std::size_t{1} << 20;

// Reads a document left in the statistics folder: a JSON object whose member "marker" is an
// object with a string "marker_ID". Anything else (a foreign or damaged file, more than
// kMaxStatsDocumentBytes) gives nothing.
std::optional<StatsDocumentInfo> readStatsDocument(std::string_view text);

}  // namespace korvel
