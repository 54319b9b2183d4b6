/*
 * Turns a client's statistics JSON into a StatsDocument, and reads its two compact text forms,
 * durations and dates. summariseStatsDocument parses under a depth bound, then takes every member
 * through textOf, which gives an empty string for one that is missing, null or nested. The
 * duration and date readers refuse an empty text, so a bad member leaves a gap in the record and
 * does not reject the document. No state is kept between calls.
 */
#include "core/stats_document.h"

#include <charconv>
#include <chrono>
#include <cstdio>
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

bool flagOf(const json& node, std::string_view key) {
    const std::string text = textOf(node, key);
    return !text.empty() && text != "0";
}

// The whole text must be one decimal integer: "", "5 " and "+5" all give nullopt, since from_chars
// takes a leading minus but no plus or blank. A number too large for 64 bits comes back as an
// error, so the range test only ever decides on a real value.
std::optional<std::int64_t> parseComponent(std::string_view text, std::int64_t maxMagnitude) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > maxMagnitude || value < -maxMagnitude) {
        return std::nullopt;
    }
    return value;
}

// The numbers of a text split by the separators, each plain decimal of at most four digits.
template <std::size_t N>
bool readFields(std::string_view text, const char (&separators)[N], int (&values)[N]) {
    // N counts the literal's closing NUL, so "hm" makes three fields and the last one has no
    // separator but runs to the end. "9h5m7" is cut at 'h' to 9, then at 'm' to 5, and leaves 7.
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t end = i + 1 < N ? text.find(separators[i]) : text.size();
        if (end == std::string_view::npos || end == 0 || end > 4)
            return false;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + end, values[i]);
        // from_chars accepts a minus sign, so "9h-5m7" gets this far and is refused here.
        if (error != std::errc() || stop != text.data() + end || values[i] < 0)
            return false;
        text.remove_prefix(i + 1 < N ? end + 1 : end);
    }
    return true;
}

}  // namespace

// A year such as "23" reads as a number but is refused as earlier than 1970, and so is a leap
// second, "23h59m60".
std::optional<std::string> parseDateNode(std::string_view date, std::string_view time) {
    int day[3] = {};
    int clock[3] = {};
    if (!readFields(date, "--", day) || !readFields(time, "hm", clock))
        return std::nullopt;
    const std::chrono::year_month_day calendar{std::chrono::year(day[0]),
                                               std::chrono::month(static_cast<unsigned>(day[1])),
                                               std::chrono::day(static_cast<unsigned>(day[2]))};
    if (!calendar.ok() || day[0] < 1970 || clock[0] > 23 || clock[1] > 59 || clock[2] > 59)
        return std::nullopt;
    char text[80];  // room for any int, which the compiler cannot rule out
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", day[0], day[1], day[2],
                  clock[0], clock[1], clock[2]);
    return text;
}

std::optional<std::int64_t> parseDurationText(std::string_view text) {
    const std::size_t m = text.find('m');
    if (m == std::string_view::npos)
        return std::nullopt;
    const auto minutes = parseComponent(text.substr(0, m), kDurationMaxMinutes);
    const auto seconds = parseComponent(text.substr(m + 1), kDurationMaxSeconds);
    // A zero component goes with either sign, which is how "0m-5" becomes -5 seconds. "1m15" gives
    // 75, "-1m-15" gives -75, and "1m-15" is refused.
    if (!minutes || !seconds || (*minutes > 0 && *seconds < 0) || (*minutes < 0 && *seconds > 0))
        return std::nullopt;
    return *minutes * 60 + *seconds;
}

std::optional<StatsDocument> summariseStatsDocument(std::string text, StatsDocumentError& error) {
    JsonFailure failure = JsonFailure::Malformed;
    const auto root = parseBoundedJson(text, kStatsDocumentMaxDepth, failure);
    if (!root || !root->is_object()) {
        // The parser's failure counts only when there is no root. A root that parsed but is an
        // array or a plain value is NotAnObject, whatever failure holds.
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
    // A document without a marker object still succeeds, with the marker's fields left as they
    // were constructed.
    if (marker != root->end() && marker->is_object()) {
        document.markerId = textOf(*marker, "marker_ID");
        document.closedStatus = textOf(*marker, "markerClosedStatus");
        document.durationSeconds = parseDurationText(textOf(*marker, "durationOnMarker"));
        document.orientation = textOf(*marker, "orientation");
        const auto found = marker->find("markerFoundDate");
        if (found != marker->end() && found->is_object())
            document.foundAt = parseDateNode(textOf(*found, "date"), textOf(*found, "time"));
        const auto contents = marker->find("contents");
        if (contents != marker->end() && contents->is_array()) {
            // An item that is not an object still adds an entry, because textOf reads it as empty,
            // so contents keeps the array's length and order.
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
    // Moved last, as the digest above is taken over the text exactly as received.
    document.text = std::move(text);
    return document;
}

}  // namespace korvel::server
