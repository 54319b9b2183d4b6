/*
 * Renders one ReportData in two forms: aligned text tables for people and JSON for programs.
 * printReport() turns each section into rows of strings and hands them to printTable(), which
 * measures all the cells before it writes the header. reportJson() keeps numbers as numbers and
 * passes text on unchanged. Both go through the sections in the same order and leave the report as
 * it was, so a field added to one form has to be added to the other by hand.
 */
#include "core/report.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvel::server {
namespace {

using nlohmann::ordered_json;
using Row = std::vector<std::string>;

// Width on a terminal: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text) {
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them alone.
    // "é" is stored as C3 A9: the first byte counts, the second does not, and the width is 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Puts a space in place of each ASCII control character, so that a newline in a stored value
// cannot break a table row and an escape character does not reach the terminal. The bytes of UTF-8
// letters are kept.
std::string clean(std::string text) {
    for (char& c : text) {
        // Compared as unsigned: where char is signed, the bytes of an accented letter are negative
        // and would pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return text;
}

// Minutes are not folded into hours: 3725 gives "62m5s". The sign is taken off first and put back
// in front, so -75 gives "-1m15s"; dividing the negative value directly would put a minus on both
// parts.
std::string duration(std::int64_t seconds) {
    const bool negative = seconds < 0;
    const std::int64_t magnitude = negative ? -seconds : seconds;
    std::string text = std::to_string(magnitude / 60) + "m" + std::to_string(magnitude % 60) + "s";
    return negative ? "-" + text : text;
}

// Rows must not have more cells than the header, because widths has one entry per header cell and
// is indexed by the cell's position.
void printTable(std::ostream& out, const std::string& title, const Row& header,
                const std::vector<Row>& rows) {
    out << title << " (" << rows.size() << ")\n";
    // An empty section still shows its title with a count of 0, which tells "no data" from a
    // section left out.
    if (rows.empty()) {
        out << "  (none)\n\n";
        return;
    }
    // Every cell is measured before the first line is written, since a long value in the last row
    // widens the column for the header too.
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c)
        widths[c] = columns(header[c]);
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], columns(row[c]));
    }
    // Pads by hand because stream widths count bytes, not columns. In a column 5 wide, "won" is
    // followed by 5 - 3 + 1 = 3 spaces, and the next cell adds its own leading space, so columns
    // stay at least two spaces apart. The last cell is not padded, which avoids trailing spaces.
    const auto line = [&](const Row& row) {
        out << " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            out << " " << row[c];
            if (c + 1 < row.size())
                out << std::string(widths[c] - columns(row[c]) + 1, ' ');
        }
        out << "\n";
    };
    line(header);
    // The dashes form an ordinary row as wide as the columns, so the same lambda aligns them.
    Row rule;
    for (const std::size_t width : widths)
        rule.push_back(std::string(width, '-'));
    line(rule);
    for (const Row& row : rows)
        line(row);
    out << "\n";
}

}  // namespace

// The cells of each row must follow the order of the header given to printTable(): nothing ties
// them together except their position. One vector serves all the sections, so it has to be cleared
// before each new one.
void printReport(const ReportData& report, std::ostream& out) {
    std::vector<Row> rows;
    for (const auto& m : report.markers) {
        rows.push_back({clean(m.markerId), std::to_string(m.documents), std::to_string(m.opens),
                        duration(m.totalSeconds), std::to_string(m.invalidDurations)});
    }
    printTable(out, "Statistics by marker",
               {"marker", "documents", "closed visits", "total time", "invalid times"}, rows);

    rows.clear();
    for (const auto& c : report.contents) {
        rows.push_back({clean(c.markerId), clean(c.contentId), std::to_string(c.played),
                        std::to_string(c.paused), std::to_string(c.fullscreen),
                        std::to_string(c.muted), duration(c.totalSeconds),
                        std::to_string(c.invalidDurations)});
    }
    printTable(out, "Statistics by content",
               {"marker", "content", "played", "paused", "fullscreen", "muted", "play time",
                "invalid times"},
               rows);

    rows.clear();
    for (const auto& p : report.plays) {
        rows.push_back({clean(p.markerUid), clean(p.layerId), std::to_string(p.plays),
                        std::to_string(p.won), std::to_string(p.lost), std::to_string(p.errors),
                        std::to_string(p.registered)});
    }
    printTable(out, "Game plays",
               {"marker", "layer", "plays", "won", "lost", "errors", "registered"}, rows);

    rows.clear();
    for (const auto& r : report.registrations) {
        // The optional extra field shares one cell: the name "city" with the value "Lyon" shows as
        // "city=Lyon", and an empty name leaves the cell empty.
        rows.push_back({r.createdAt, clean(r.markerUid), r.outcome, clean(r.email), clean(r.nom),
                        clean(r.prenom), clean(r.societe), clean(r.telephone),
                        clean(r.datenaissance), clean(r.okOptin),
                        clean(r.extraName.empty() ? "" : r.extraName + "=" + r.extraValue)});
    }
    printTable(out, "Registrations",
               {"received", "marker", "outcome", "e-mail", "nom", "prenom", "societe", "telephone",
                "datenaissance", "optin", "extra"},
               rows);

    rows.clear();
    for (const auto& s : report.screenshots) {
        rows.push_back({std::to_string(s.id), s.createdAt, clean(s.udid), clean(s.interfaceName),
                        std::to_string(s.frameCount),
                        std::to_string(s.width) + "x" + std::to_string(s.height),
                        std::to_string(s.bytes)});
    }
    printTable(out, "Screenshots",
               {"id", "received", "udid", "interface", "frame", "size", "bytes"}, rows);
}

// ordered_json keeps the keys in the order they are added, where plain json would sort them. Each
// array is created before its loop, so an empty section appears as [] and readers can count on the
// key being there.
ordered_json reportJson(const ReportData& report) {
    ordered_json root = ordered_json::object();
    ordered_json& markers = root["markers"] = ordered_json::array();
    for (const auto& m : report.markers) {
        // A braced list of pairs that each start with a string becomes a JSON object, so
        // push_back() adds one object per row. Durations stay in plain seconds here, without the
        // "1m15s" form of the tables.
        markers.push_back({{"marker_id", m.markerId},
                           {"documents", m.documents},
                           {"closed_visits", m.opens},
                           {"total_seconds", m.totalSeconds},
                           {"invalid_durations", m.invalidDurations}});
    }
    // ordered_json holds its members in a vector, so adding a key may move the earlier ones. The
    // reference markers must not be used from here on; the same goes for each later section, which
    // is filled completely before the next key is added.
    ordered_json& contents = root["contents"] = ordered_json::array();
    for (const auto& c : report.contents) {
        contents.push_back({{"marker_id", c.markerId},
                            {"content_id", c.contentId},
                            {"played", c.played},
                            {"paused", c.paused},
                            {"fullscreen", c.fullscreen},
                            {"muted", c.muted},
                            {"total_seconds", c.totalSeconds},
                            {"invalid_durations", c.invalidDurations}});
    }
    ordered_json& plays = root["plays"] = ordered_json::array();
    for (const auto& p : report.plays) {
        plays.push_back({{"marker_uid", p.markerUid},
                         {"layer_id", p.layerId},
                         {"plays", p.plays},
                         {"won", p.won},
                         {"lost", p.lost},
                         {"errors", p.errors},
                         {"registered", p.registered}});
    }
    ordered_json& registrations = root["registrations"] = ordered_json::array();
    for (const auto& r : report.registrations) {
        // Text goes in without clean(), because JSON output escapes control characters itself. The
        // extra field keeps its name and value under separate keys, both present even when empty.
        registrations.push_back({{"received_at", r.createdAt},
                                 {"marker_uid", r.markerUid},
                                 {"outcome", r.outcome},
                                 {"email", r.email},
                                 {"nom", r.nom},
                                 {"prenom", r.prenom},
                                 {"societe", r.societe},
                                 {"telephone", r.telephone},
                                 {"datenaissance", r.datenaissance},
                                 {"ok_optin", r.okOptin},
                                 {"extra_name", r.extraName},
                                 {"extra_value", r.extraValue}});
    }
    ordered_json& screenshots = root["screenshots"] = ordered_json::array();
    for (const auto& s : report.screenshots) {
        screenshots.push_back({{"id", s.id},
                               {"received_at", s.createdAt},
                               {"udid", s.udid},
                               {"interface", s.interfaceName},
                               {"frame_count", s.frameCount},
                               {"width", s.width},
                               {"height", s.height},
                               {"bytes", s.bytes}});
    }
    return root;
}

}  // namespace korvel::server
