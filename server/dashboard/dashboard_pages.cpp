#include "dashboard/dashboard_pages.h"

#include <algorithm>

#include "core/percent_encoding.h"
#include "dashboard/html_text.h"

namespace korvel::server {
namespace {

constexpr const char* kStyle = R"css(
body{font-family:sans-serif;margin:0;background:#f4f5f7;color:#1b1e24}
header{background:#1f3a5f;color:#fff;padding:12px 20px;display:flex;flex-wrap:wrap;
 align-items:center;justify-content:space-between;gap:8px}
header h1{font-size:1.25rem;margin:0}
header a,header button{color:#fff}
header form{margin:0}
header button{background:none;border:1px solid #fff;border-radius:4px;padding:4px 10px;
 cursor:pointer;font:inherit}
main{max-width:1100px;margin:0 auto;padding:16px}
section{background:#fff;border-radius:6px;padding:16px;margin-bottom:16px}
h2{font-size:1.1rem;margin-top:0}
.figures{display:flex;flex-wrap:wrap;gap:16px;margin-bottom:16px}
.scroll{overflow-x:auto}
.figure{flex:1 1 180px;background:#fff;border-radius:6px;padding:12px 16px}
.figure strong{display:block;font-size:1.6rem;color:#1f3a5f}
svg.chart{width:100%;height:auto;max-height:320px}
svg.chart .bar{fill:#2f6db5}
svg.chart text{font-size:12px;fill:#1b1e24}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:6px 8px;border-bottom:1px solid #d6d9de}
td.n,th.n{text-align:right}
label{display:block;margin:8px 0 4px}
input{font:inherit;padding:6px;border:1px solid #6b7280;border-radius:4px}
button.primary{font:inherit;margin-top:12px;padding:8px 16px;background:#1f3a5f;color:#fff;
 border:0;border-radius:4px;cursor:pointer}
.error{color:#a11d1d;font-weight:bold}
form.period{display:flex;flex-wrap:wrap;align-items:flex-end;gap:8px}
form.period label{margin:0}
)css";

std::string document(std::string_view title, std::string_view header, std::string_view body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    page += htmlEscape(title);
    page += " — korvel</title><style>";
    page += kStyle;
    page += "</style></head><body><header><h1>";
    page += htmlEscape(title);
    page += "</h1>";
    page += header;
    page += "</header><main>";
    page += body;
    page += "</main></body></html>\n";
    return page;
}

constexpr const char* kSignedInHeader =
    "<nav><a href=\"/dashboard/\">Applications</a></nav>"
    "<form method=\"post\" action=\"/dashboard/logout\"><button type=\"submit\">"
    "Se déconnecter</button></form>";

std::string frenchDay(std::chrono::sys_days day) {
    const std::string iso = isoDay(day);
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string duration(std::int64_t seconds) {
    const std::string sign = seconds < 0 ? "-" : "";
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    if (magnitude < 60)
        return sign + std::to_string(magnitude) + " s";
    if (magnitude < 3600)
        return sign + std::to_string(magnitude / 60) + " min " + std::to_string(magnitude % 60) +
               " s";
    return sign + std::to_string(magnitude / 3600) + " h " + std::to_string(magnitude % 3600 / 60) +
           " min";
}

std::string figure(std::string_view label, const std::string& value) {
    return "<div class=\"figure\">" + std::string(label) + "<strong>" + htmlEscape(value) +
           "</strong></div>";
}

// Bars of the visits per day, one <rect class="bar"> a day of the period.
std::string dayChart(const std::vector<DayOpens>& days) {
    constexpr int kWidth = 720, kHeight = 240, kLeft = 40, kBottom = 24, kTop = 12;
    std::int64_t highest = 1;
    for (const DayOpens& day : days)
        highest = std::max(highest, day.opens);
    const double slot = days.empty() ? 0.0 : double(kWidth - kLeft) / double(days.size());
    const double plot = kHeight - kBottom - kTop;
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) +
                      "\" role=\"img\" aria-label=\"Marqueurs ouverts par jour\">";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kHeight - kBottom) +
           "\" x2=\"" + std::to_string(kWidth) + "\" y2=\"" + std::to_string(kHeight - kBottom) +
           "\" stroke=\"#6b7280\"/>";
    svg += "<text x=\"0\" y=\"" + std::to_string(kTop + 10) + "\">" + std::to_string(highest) +
           "</text><text x=\"0\" y=\"" + std::to_string(kHeight - kBottom) + "\">0</text>";
    for (std::size_t i = 0; i < days.size(); ++i) {
        const double height = plot * double(days[i].opens) / double(highest);
        const double x = kLeft + slot * double(i) + slot * 0.1;
        svg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" +
               std::to_string(kHeight - kBottom - height) + "\" width=\"" +
               std::to_string(slot * 0.8) + "\" height=\"" + std::to_string(height) +
               "\" data-day=\"" + isoDay(days[i].day) + "\" data-opens=\"" +
               std::to_string(days[i].opens) + "\"><title>" + frenchDay(days[i].day) + " : " +
               std::to_string(days[i].opens) + "</title></rect>";
    }
    if (!days.empty()) {
        svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kHeight - 6) +
               "\">" + frenchDay(days.front().day) + "</text><text x=\"" + std::to_string(kWidth) +
               "\" y=\"" + std::to_string(kHeight - 6) + "\" text-anchor=\"end\">" +
               frenchDay(days.back().day) + "</text>";
    }
    return svg + "</svg>";
}

}  // namespace

std::string loginPage(std::string_view message) {
    std::string body = "<section><h2>Connexion</h2>";
    if (!message.empty())
        body += "<p class=\"error\" role=\"alert\">" + htmlEscape(message) + "</p>";
    body +=
        "<form method=\"post\" action=\"/dashboard/login\">"
        "<label for=\"token\">Jeton d'accès de l'éditeur</label>"
        "<input id=\"token\" name=\"token\" type=\"password\" autocomplete=\"current-password\" "
        "required>"
        "<div><button class=\"primary\" type=\"submit\">Se connecter</button></div></form>"
        "</section>";
    return document("Tableau de bord", "", body);
}

std::string applicationsPage(const std::vector<std::string>& applications) {
    std::string body = "<section><h2>Applications</h2>";
    if (applications.empty()) {
        body += "<p>Aucune statistique reçue pour l'instant.</p>";
    } else {
        body += "<ul>";
        for (const std::string& name : applications) {
            body += "<li><a href=\"/dashboard/overview?app=" + htmlEscape(percentEncode(name)) +
                    "\">" + htmlEscape(name) + "</a></li>";
        }
        body += "</ul>";
    }
    body += "</section>";
    return document("Tableau de bord", kSignedInHeader, body);
}

std::string overviewPage(const Overview& overview) {
    const std::string app = htmlEscape(overview.application);
    std::string body = "<section><h2>Vue d'ensemble : " + app + "</h2>";
    body +=
        "<form class=\"period\" method=\"get\" action=\"/dashboard/overview\">"
        "<input type=\"hidden\" name=\"app\" value=\"" +
        app +
        "\"><div><label for=\"from\">Du</label><input id=\"from\" name=\"from\" "
        "type=\"date\" value=\"" +
        isoDay(overview.from) +
        "\"></div><div><label for=\"to\">Au</label><input id=\"to\" name=\"to\" "
        "type=\"date\" value=\"" +
        isoDay(overview.to) +
        "\"></div><button class=\"primary\" type=\"submit\">Afficher</button></form>";
    body += "<p>Période du " + frenchDay(overview.from) + " au " + frenchDay(overview.to) +
            "</p></section>";

    body += "<div class=\"figures\">";
    body += figure("Marqueurs ouverts", std::to_string(overview.opens));
    body += figure("Temps total sur les marqueurs", duration(overview.totalSeconds));
    body += figure(
        "Temps moyen par visite",
        overview.timedOpens > 0 ? duration(overview.totalSeconds / overview.timedOpens) : "—");
    body += "</div>";
    if (overview.undatedOpens > 0) {
        body += "<p>Visites sans date lisible (hors période) : " +
                std::to_string(overview.undatedOpens) + "</p>";
    }

    body += "<section><h2>Marqueurs ouverts par jour</h2>" + dayChart(overview.days) + "</section>";

    body += "<section><h2>Marqueurs les plus ouverts</h2>";
    if (overview.topMarkers.empty()) {
        body += "<p>Aucune visite sur cette période.</p>";
    } else {
        body +=
            "<table><thead><tr><th scope=\"col\">Marqueur</th>"
            "<th scope=\"col\" class=\"n\">Ouvertures</th>"
            "<th scope=\"col\" class=\"n\">Temps sur le marqueur</th></tr></thead><tbody>";
        for (const MarkerFigures& marker : overview.topMarkers) {
            body += "<tr class=\"marker\"><td>" + htmlEscape(marker.markerId) +
                    "</td><td class=\"n\" data-opens=\"" + std::to_string(marker.opens) + "\">" +
                    std::to_string(marker.opens) + "</td><td class=\"n\" data-seconds=\"" +
                    std::to_string(marker.totalSeconds) + "\">" + duration(marker.totalSeconds) +
                    "</td></tr>";
        }
        body += "</tbody></table></div>";
    }
    body += "</section>";
    return document("Tableau de bord", kSignedInHeader, body);
}

std::string notFoundPage() {
    return document("Tableau de bord", kSignedInHeader,
                    "<section><h2>Page introuvable</h2></section>");
}

std::string errorPage(std::string_view message) {
    return document("Tableau de bord", kSignedInHeader,
                    "<section><p class=\"error\">" + htmlEscape(message) + "</p></section>");
}

}  // namespace korvel::server
