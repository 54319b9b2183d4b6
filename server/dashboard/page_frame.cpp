/*
 * Holds the parts the dashboard pages share: the outer document with its style and navigation, the
 * period form, and small fragments for figures, durations and shares. Page code builds its body
 * from the fragments and hands it to document, which adds the header around it. Labels and values
 * given to the fragments are plain text and are escaped here, while the body given to document
 * must already be HTML.
 */
#include "dashboard/page_frame.h"

#include "dashboard/html_text.h"

namespace korvel::server {
namespace {

// Inlined in each document, so pages need no separate stylesheet request. The class names are a
// contract with the page code: "n" right-aligns numeric cells, and "scroll" lets a wide table
// scroll inside its box instead of widening the page. The text is written out unescaped, so it
// must not contain a closing style tag.
constexpr const char* kStyle = R"css(
body{font-family:sans-serif;margin:0;background:#f4f5f7;color:#1b1e24}
header{background:#1f3a5f;color:#fff;padding:12px 20px;display:flex;flex-wrap:wrap;
 align-items:center;justify-content:space-between;gap:8px}
header h1{font-size:1.25rem;margin:0}
header nav{display:flex;flex-wrap:wrap;gap:12px}
header a,header button{color:#fff}
header form{margin:0}
header button{background:none;border:1px solid #fff;border-radius:4px;padding:4px 10px;
 cursor:pointer;font:inherit}
main{max-width:1100px;margin:0 auto;padding:16px}
section{background:#fff;border-radius:6px;padding:16px;margin-bottom:16px}
h2{font-size:1.1rem;margin-top:0}
a{color:#1d4f91}
.figures{display:flex;flex-wrap:wrap;gap:16px;margin-bottom:16px}
.scroll{overflow-x:auto;max-width:100%}
.scroll:focus{outline:2px solid #1d4f91;outline-offset:2px}
.figure{flex:1 1 180px;background:#fff;border-radius:6px;padding:12px 16px}
.figure strong{display:block;font-size:1.6rem;color:#1f3a5f}
svg.chart{width:100%;height:auto;max-height:320px}
svg.chart .bar{fill:#2f6db5}
svg.chart text{font-size:12px;fill:#1b1e24}
svg.bars{max-width:480px;max-height:none;display:block}
svg.bars text{font-size:14px}
@media (max-width:600px){svg.chart text{font-size:22px}svg.bars text{font-size:17px}}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:6px 8px;border-bottom:1px solid #d6d9de}
th{white-space:nowrap}
td{overflow-wrap:anywhere;min-width:6em}
td.n,th.n{text-align:right;white-space:nowrap}
label{display:block;margin:8px 0 4px}
input{font:inherit;padding:6px;border:1px solid #6b7280;border-radius:4px;max-width:100%;
 box-sizing:border-box}
button.primary{font:inherit;margin-top:12px;padding:8px 16px;background:#1f3a5f;color:#fff;
 border:0;border-radius:4px;cursor:pointer}
.error{color:#a11d1d;font-weight:bold}
form.period{display:flex;flex-wrap:wrap;align-items:flex-end;gap:8px}
form.period label{margin:0}
ul.pictures{list-style:none;padding:0;margin:0;display:grid;gap:12px;
 grid-template-columns:repeat(auto-fill,minmax(180px,1fr))}
ul.pictures li{border:1px solid #d6d9de;border-radius:6px;padding:8px;font-size:.9rem}
ul.pictures img{display:block;max-width:100%;height:auto;margin-bottom:6px}
.pages{display:flex;gap:16px;margin-top:12px}
)css";

// Zones the publishers of French-language campaigns use most; any other zone can be typed.
constexpr const char* kCommonZones[] = {"UTC",
                                        "Europe/Paris",
                                        "Europe/Brussels",
                                        "Europe/Zurich",
                                        "Europe/Luxembourg",
                                        "America/Montreal",
                                        "America/Martinique",
                                        "America/Guadeloupe",
                                        "America/Cayenne",
                                        "Indian/Reunion",
                                        "Indian/Mayotte",
                                        "Pacific/Noumea",
                                        "Pacific/Tahiti",
                                        "Africa/Dakar",
                                        "Africa/Abidjan",
                                        "Africa/Casablanca"};

// Builds the header links and the logout button. The links to an application's pages appear only
// once the query names an application.
std::string navigation(const PageQuery& query) {
    std::string nav =
        "<nav aria-label=\"Navigation du tableau de bord\">"
        "<a href=\"/dashboard/\">Applications</a>";
    if (!query.application.empty()) {
        // Works on a copy without the marker, so the links lead to the whole application while the
        // other query fields stay as they are.
        PageQuery app = query;
        app.markerId.clear();
        nav += "<a href=\"" + htmlEscape(app.link("/dashboard/overview")) +
               "\">Vue d'ensemble</a><a href=\"" + htmlEscape(app.link("/dashboard/games")) +
               "\">Jeux</a>";
    }
    // Starts from a fresh query that takes over just the time zone, so the pictures link carries
    // neither the application nor the period.
    PageQuery pictures;
    pictures.timeZone = query.timeZone;
    nav += "<a href=\"" + htmlEscape(pictures.link("/dashboard/pictures")) +
           "\">Photos candidates</a></nav>"
           "<form method=\"post\" action=\"/dashboard/logout\"><button type=\"submit\">"
           "Se déconnecter</button></form>";
    return nav;
}

}  // namespace

// The title is plain text and is escaped in both places it appears. The body is inserted
// unchanged, so callers must escape their own text. A null query leaves out the navigation and
// with it the logout button, which suits a page without a dashboard context.
std::string PageFrame::document(std::string_view title, const PageQuery* query,
                                std::string_view body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    page += htmlEscape(title);
    page += " — korvel</title><link rel=\"icon\" href=\"/dashboard/icon.svg\"><style>";
    page += kStyle;
    page += "</style></head><body><header><h1>";
    page += htmlEscape(title);
    page += "</h1>";
    if (query != nullptr)
        page += navigation(*query);
    page += "</header><main>";
    page += body;
    page += "</main></body></html>\n";
    return page;
}

// The dates come from shown, the period really displayed, and not from the query, so the fields
// are filled in even when the user chose no period. The path must be given without parameters:
// submitting a GET form replaces the query string of its action with the form's fields.
std::string PageFrame::periodForm(std::string_view path, const PageQuery& query,
                                  const Period& shown) {
    std::string form = "<form class=\"period\" method=\"get\" action=\"" + htmlEscape(path) + "\">";
    // Because of that replacement, the application and the marker travel as hidden fields; without
    // them, submitting new dates would lose the current page. The marker is sent only when the
    // query has one, as on the marker page.
    form += "<input type=\"hidden\" name=\"app\" value=\"" + htmlEscape(query.application) + "\">";
    if (!query.markerId.empty()) {
        form +=
            "<input type=\"hidden\" name=\"marker\" value=\"" + htmlEscape(query.markerId) + "\">";
    }
    // A date input accepts its value only as YYYY-MM-DD, which is what isoDay writes. The zone is
    // a free text field, and its datalist merely suggests values.
    form +=
        "<div><label for=\"from\">Du</label><input id=\"from\" name=\"from\" type=\"date\" "
        "value=\"" +
        isoDay(shown.from) +
        "\"></div><div><label for=\"to\">Au</label><input id=\"to\" name=\"to\" "
        "type=\"date\" value=\"" +
        isoDay(shown.to) +
        "\"></div><div><label for=\"tz\">Fuseau horaire</label><input id=\"tz\" name=\"tz\" "
        "list=\"zones\" value=\"" +
        htmlEscape(query.timeZone) + "\"><datalist id=\"zones\">";
    // The names are constants without special HTML characters, so they go in unescaped; an added
    // entry has to keep to that.
    for (const char* zone : kCommonZones)
        form += "<option value=\"" + std::string(zone) + "\"></option>";
    form += "</datalist></div><button class=\"primary\" type=\"submit\">Afficher</button></form>";
    form += "<p>Période du " + frenchDay(shown.from) + " au " + frenchDay(shown.to) +
            ", heure de " + htmlEscape(query.timeZone) + "</p>";
    return form;
}

// Returns only the opening tag, and the caller must close the div after its content. The tabindex
// lets keyboard users focus the region and scroll it, and the label names it for screen readers.
std::string PageFrame::scrollRegion(std::string_view label) {
    return "<div class=\"scroll\" tabindex=\"0\" role=\"region\" aria-label=\"" +
           htmlEscape(label) + "\">";
}

// Both arguments are escaped here, so callers pass plain text; a value escaped beforehand would
// show its entities on the page.
std::string PageFrame::figure(std::string_view label, const std::string& value) {
    return "<div class=\"figure\">" + htmlEscape(label) + "<strong>" + htmlEscape(value) +
           "</strong></div>";
}

// Cuts fixed positions out of the ISO text: "2023-07-04" becomes "04/07/2023". This relies on
// isoDay padding its parts with zeros and on a four-digit year.
std::string PageFrame::frenchDay(std::chrono::sys_days day) {
    const std::string iso = isoDay(day);
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Shows at most two units: 59 gives "59 s", 125 gives "2 min 5 s". The sign is taken off first so
// that the divisions and remainders work on a positive number; -90 gives "-1 min 30 s".
std::string PageFrame::duration(std::int64_t seconds) {
    const std::string sign = seconds < 0 ? "-" : "";
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    if (magnitude < 60)
        return sign + std::to_string(magnitude) + " s";
    if (magnitude < 3600)
        return sign + std::to_string(magnitude / 60) + " min " + std::to_string(magnitude % 60) +
               " s";
    // From one hour on, the leftover seconds are dropped, not rounded. For 3725, the remainder
    // after the hour is 125, so the text is "1 h 2 min".
    return sign + std::to_string(magnitude / 3600) + " h " + std::to_string(magnitude % 3600 / 60) +
           " min";
}

// A whole of zero gives a dash, which also avoids dividing by zero.
std::string PageFrame::share(std::int64_t part, std::int64_t whole) {
    if (whole <= 0)
        return "—";
    // Adding half of the whole before dividing rounds to the nearest percent: 2 of 3 is (200 + 1)
    // / 3 = 67, and 1 of 8 is (100 + 4) / 8 = 13. As each share is rounded alone, a set of them
    // need not add up to 100: three equal thirds show 33 each.
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

}  // namespace korvel::server
