/*
 * Turns a MarkerDetail that is already computed into the HTML page of one marker, without reading
 * the store. The page is built by appending to one string, in display order: title and period
 * form, key figures, visits by day, time on the marker, orientations, contents. PageFrame supplies
 * the shared fragments and the outer document, and SvgChart draws the charts. Text put straight
 * into the markup here goes through htmlEscape first, because PageFrame::document inserts the body
 * as it is.
 */
#include "dashboard/marker_page.h"

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"
#include "dashboard/svg_chart.h"

namespace korvel::server {
namespace {

// Codes are compared as exact text. An unknown code stays visible in the label, so "22" gives
// "Autre (22)", and an empty one gets its own wording.
std::string orientationName(const std::string& code) {
    if (code == "20")
        return "Paysage";
    if (code == "21")
        return "Portrait";
    return code.empty() ? "Non indiquée" : "Autre (" + code + ")";
}

// The bare number goes in data-value and the cell text adds the share: 3 of 8 visits shows "3 (38
// %)". With no visits the share is a dash.
std::string cell(std::int64_t value, std::int64_t visits) {
    return "<td class=\"n\" data-value=\"" + std::to_string(value) + "\">" + std::to_string(value) +
           " (" + PageFrame::share(value, visits) + ")</td>";
}

}  // namespace

std::string markerPage(const MarkerDetail& detail, const PageQuery& query) {
    std::string body = "<section><h2>Marqueur " + htmlEscape(detail.markerId) + " — " +
                       htmlEscape(detail.application) + "</h2>";
    body += PageFrame::periodForm("/dashboard/marker", query, detail.period) + "</section>";

    body += "<div class=\"figures\">";
    body += PageFrame::figure("Ouvertures", std::to_string(detail.opens));
    body +=
        PageFrame::figure("Temps total sur le marqueur", PageFrame::duration(detail.totalSeconds));
    // The mean divides by the visits whose duration was readable, not by opens, so unreadable ones
    // do not pull it down. Integer division drops the fraction: 100 s over 3 timed visits gives 33
    // s. The test also keeps a zero out of the divisor.
    body += PageFrame::figure(
        "Temps moyen par visite",
        detail.timedOpens > 0 ? PageFrame::duration(detail.totalSeconds / detail.timedOpens) : "—");
    body += "</div>";
    if (detail.undatedOpens > 0) {
        body +=
            "<p>Visites sans date lisible (hors période) : " + std::to_string(detail.undatedOpens) +
            "</p>";
    }

    body += "<section><h2>Visites par jour</h2>" +
            SvgChart::days(detail.days, "Visites du marqueur par jour") + "</section>";
    body += "<section><h2>Temps passé sur le marqueur</h2>" +
            SvgChart::timeOnMarker(detail.timeOnMarker) + "</section>";

    // The share is part of the bar's label while the bar's value stays the visit count. With 3
    // landscape visits out of 4 opens the label is "Paysage — 75 %" and the value 3.
    std::vector<SvgChart::Bar> orientations;
    for (const OrientationShare& share : detail.orientations) {
        orientations.push_back({orientationName(share.orientation) + " — " +
                                    PageFrame::share(share.visits, detail.opens),
                                share.visits});
    }
    body += "<section><h2>Orientation de l'écran</h2>";
    body += orientations.empty() ? "<p>Aucune visite sur cette période.</p>"
                                 : SvgChart::bars(orientations, "Visites par orientation");
    body += "</section>";

    body += "<section><h2>Contenus</h2>";
    if (detail.contents.empty()) {
        body += "<p>Aucun contenu sur cette période.</p>";
    } else {
        // scrollRegion opens a div and leaves it open; the closing tag after the table belongs to
        // it.
        body += PageFrame::scrollRegion("Contenus") +
                "<table><thead><tr><th scope=\"col\">Contenu</th>"
                "<th scope=\"col\" class=\"n\">Visites</th><th scope=\"col\" class=\"n\">Lus</th>"
                "<th scope=\"col\" class=\"n\">Mis en pause</th>"
                "<th scope=\"col\" class=\"n\">Plein écran</th>"
                "<th scope=\"col\" class=\"n\">Son coupé</th>"
                "<th scope=\"col\" class=\"n\">Temps de lecture</th></tr></thead><tbody>";
        for (const ContentFigures& content : detail.contents) {
            // The shares are relative to the visits of this content, not to the marker's opens, so
            // a content placed in few visits can still show 100 %.
            body += "<tr class=\"content\"><td>" + htmlEscape(content.contentId) +
                    "</td><td class=\"n\" data-value=\"" + std::to_string(content.visits) + "\">" +
                    std::to_string(content.visits) + "</td>" +
                    cell(content.played, content.visits) + cell(content.paused, content.visits) +
                    cell(content.fullscreen, content.visits) + cell(content.muted, content.visits) +
                    "<td class=\"n\" data-seconds=\"" + std::to_string(content.totalSeconds) +
                    "\">" + PageFrame::duration(content.totalSeconds) + "</td></tr>";
        }
        body += "</tbody></table></div>";
    }
    body += "</section>";
    return PageFrame::document("Tableau de bord", &query, body);
}

}  // namespace korvel::server
