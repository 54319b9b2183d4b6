/*
 * Renders the overview of one application as HTML from an Overview that is already computed. It
 * appends the period form, the key figures, the two charts and the table of top markers to one
 * string, then has PageFrame wrap it in the full document. The marker rows link to the marker
 * page, with the address built from the current query.
 */
#include "dashboard/overview_page.h"

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"
#include "dashboard/svg_chart.h"

namespace korvel::server {

std::string overviewPage(const Overview& overview, const PageQuery& query) {
    const std::string app = htmlEscape(overview.application);
    std::string body = "<section><h2>Vue d'ensemble : " + app + "</h2>";
    body += PageFrame::periodForm("/dashboard/overview", query, overview.period) + "</section>";

    body += "<div class=\"figures\">";
    body += PageFrame::figure("Marqueurs ouverts", std::to_string(overview.opens));
    body += PageFrame::figure("Temps total sur les marqueurs",
                              PageFrame::duration(overview.totalSeconds));
    // The mean covers only visits with a readable duration and shows a dash when there is none.
    // Seconds are cut, not rounded: 200 s over 3 visits gives 66 s.
    body += PageFrame::figure("Temps moyen par visite",
                              overview.timedOpens > 0
                                  ? PageFrame::duration(overview.totalSeconds / overview.timedOpens)
                                  : "—");
    body += "</div>";
    // These visits are missing from the figures and charts of the period, so the page mentions
    // them separately, and only when there are some.
    if (overview.undatedOpens > 0) {
        body += "<p>Visites sans date lisible (hors période) : " +
                std::to_string(overview.undatedOpens) + "</p>";
    }

    body += "<section><h2>Marqueurs ouverts par jour</h2>" +
            SvgChart::days(overview.days, "Marqueurs ouverts par jour") + "</section>";
    body += "<section><h2>Temps passé sur les marqueurs</h2>" +
            SvgChart::timeOnMarker(overview.timeOnMarker) + "</section>";

    body += "<section><h2>Marqueurs les plus ouverts</h2>";
    if (overview.topMarkers.empty()) {
        body += "<p>Aucune visite sur cette période.</p>";
    } else {
        // The div opened by scrollRegion is closed by hand after the table; both branches must
        // leave the section balanced.
        body += PageFrame::scrollRegion("Marqueurs les plus ouverts") +
                "<table><thead><tr><th scope=\"col\">Marqueur</th>"
                "<th scope=\"col\" class=\"n\">Ouvertures</th>"
                "<th scope=\"col\" class=\"n\">Temps sur le marqueur</th></tr></thead><tbody>";
        for (const MarkerFigures& marker : overview.topMarkers) {
            // The link is escaped as a whole after it is built, because it lands in a quoted
            // attribute; the marker id is escaped separately for the visible text. The data
            // attributes keep plain numbers next to the formatted cells.
            body += "<tr class=\"marker\"><td><a href=\"" +
                    htmlEscape(query.forMarker(marker.markerId).link("/dashboard/marker")) + "\">" +
                    htmlEscape(marker.markerId) + "</a></td><td class=\"n\" data-opens=\"" +
                    std::to_string(marker.opens) + "\">" + std::to_string(marker.opens) +
                    "</td><td class=\"n\" data-seconds=\"" + std::to_string(marker.totalSeconds) +
                    "\">" + PageFrame::duration(marker.totalSeconds) + "</td></tr>";
        }
        body += "</tbody></table></div>";
    }
    body += "</section>";
    // Passing the query, not null, is what gives the page its navigation and logout button.
    return PageFrame::document("Tableau de bord", &query, body);
}

}  // namespace korvel::server
