#include "core/stats_document.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/digest.h"

namespace korvel::server {
namespace {

using nlohmann::json;

std::string textOf(const json& node, std::string_view key) {
    if (!node.is_object())
        return {};
    const auto it = node.find(key);
    if (it == node.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

bool flagOf(const json& node, std::string_view key) {
    const std::string text = textOf(node, key);
    return !text.empty() && text != "0";
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> parseDurationText(std::string_view text) {
    const std::size_t m = text.find('m');
    if (m == std::string_view::npos)
        return std::nullopt;
    const auto minutes = parseInteger(text.substr(0, m));
    const auto seconds = parseInteger(text.substr(m + 1));
    if (!minutes || !seconds || *minutes > (INT64_MAX / 120) || *minutes < -(INT64_MAX / 120)) {
        return std::nullopt;
    }
    return *minutes * 60 + *seconds;
}

std::optional<StatsDocument> summariseStatsDocument(std::string text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;

    StatsDocument document;
    document.sha256 = sha256Hex(text);
    document.applicationName = textOf(root, "applicationName");
    document.applicationId = textOf(root, "applicationID");
    const auto marker = root.find("marker");
    if (marker != root.end() && marker->is_object()) {
        document.markerId = textOf(*marker, "marker_ID");
        document.closedStatus = textOf(*marker, "markerClosedStatus");
        document.durationSeconds = parseDurationText(textOf(*marker, "durationOnMarker"));
        const auto contents = marker->find("contents");
        if (contents != marker->end() && contents->is_array()) {
            for (const json& item : *contents) {
                StatsContent content;
                content.contentId = textOf(item, "id");
                content.played = flagOf(item, "isPlayed");
                content.paused = flagOf(item, "isPaused");
                content.fullscreen = flagOf(item, "isFullscreen");
                content.muted = flagOf(item, "isMuted");
                content.seconds = parseDurationText(textOf(item, "eventDuration")).value_or(0);
                document.contents.push_back(std::move(content));
            }
        }
    }
    document.text = std::move(text);
    return document;
}

}  // namespace korvel::server
