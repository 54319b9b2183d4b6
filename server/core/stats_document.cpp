#include "core/stats_document.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/bounded_json.h"
#include "core/digest.h"

namespace korvel::server {
namespace {

using nlohmann::json;

// A member's text: a string as it is, a number or boolean in its JSON form. A nested value is
// not a name nor a flag and reads as empty.
std::string textOf(const json& node, std::string_view key) {
    if (!node.is_object())
        return {};
    const auto it = node.find(key);
    if (it == node.end() || it->is_null() || it->is_structured())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

std::optional<std::string> nonEmpty(std::string text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

bool flagOf(const json& node, std::string_view key) {
    const std::string text = textOf(node, key);
    return !text.empty() && text != "0";
}

std::optional<std::int64_t> parseComponent(std::string_view text, std::int64_t maxMagnitude) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > maxMagnitude || value < -maxMagnitude) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> parseDurationText(std::string_view text) {
    const std::size_t m = text.find('m');
    if (m == std::string_view::npos)
        return std::nullopt;
    const auto minutes = parseComponent(text.substr(0, m), kDurationMaxMinutes);
    const auto seconds = parseComponent(text.substr(m + 1), kDurationMaxSeconds);
    if (!minutes || !seconds || (*minutes > 0 && *seconds < 0) || (*minutes < 0 && *seconds > 0))
        return std::nullopt;
    return *minutes * 60 + *seconds;
}

std::optional<StatsDocument> summariseStatsDocument(std::string text, StatsDocumentError& error) {
    JsonFailure failure = JsonFailure::Malformed;
    const auto root = parseBoundedJson(text, kStatsDocumentMaxDepth, failure);
    if (!root || !root->is_object()) {
        error = root || failure == JsonFailure::Malformed ? StatsDocumentError::NotAnObject
                                                          : StatsDocumentError::TooDeep;
        return std::nullopt;
    }
    error = StatsDocumentError::None;

    StatsDocument document;
    document.sha256 = sha256Hex(text);
    document.applicationName = textOf(*root, "applicationName");
    document.applicationId = textOf(*root, "applicationID");
    const auto marker = root->find("marker");
    if (marker != root->end() && marker->is_object()) {
        document.markerId = textOf(*marker, "marker_ID");
        document.closedStatus = textOf(*marker, "markerClosedStatus");
        document.durationSeconds = parseDurationText(textOf(*marker, "durationOnMarker"));
        if (const auto found = marker->find("markerFoundDate"); found != marker->end()) {
            document.foundDate = nonEmpty(textOf(*found, "date"));
            document.foundTime = nonEmpty(textOf(*found, "time"));
        }
        const auto contents = marker->find("contents");
        if (contents != marker->end() && contents->is_array()) {
            for (const json& item : *contents) {
                StatsContent content;
                content.contentId = textOf(item, "id");
                content.played = flagOf(item, "isPlayed");
                content.paused = flagOf(item, "isPaused");
                content.fullscreen = flagOf(item, "isFullscreen");
                content.muted = flagOf(item, "isMuted");
                content.seconds = parseDurationText(textOf(item, "eventDuration"));
                document.contents.push_back(std::move(content));
            }
        }
    }
    document.text = std::move(text);
    return document;
}

}  // namespace korvel::server
