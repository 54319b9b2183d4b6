/*
 * Checks that a text has the shape of a statistics document and extracts the two members the
 * resend needs.
 */
#include "stats/stats_document_reader.h"

#include <nlohmann/json.hpp>

namespace korvel {

std::optional<StatsDocumentInfo> readStatsDocument(std::string_view text) {
    // The size is tested before parsing, so an oversized text costs no parse.
    if (text.size() > kMaxStatsDocumentBytes)
        return std::nullopt;
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto marker = root.find("marker");
    if (marker == root.end() || !marker->is_object())
        return std::nullopt;
    const auto id = marker->find("marker_ID");
    if (id == marker->end() || !id->is_string())
        return std::nullopt;
    StatsDocumentInfo info;
    info.markerId = id->get<std::string>();
    // The status is optional, unlike the id: a missing or non-string one leaves closedStatus empty
    // and the document still counts.
    const auto status = marker->find("markerClosedStatus");
    if (status != marker->end() && status->is_string())
        info.closedStatus = status->get<std::string>();
    return info;
}

}  // namespace korvel
