/*
 * Renders the figures of one application's games as an HTML page: totals, a chart and a table per
 * game, the prize stocks and the list of registrations. It runs no query of its own: all numbers
 * come from GamesFigures, and only sums over the layers and remaining stocks are worked out here.
 * The helpers return HTML fragments that gamesPage() appends in page order, so each one must close
 * the elements it opens.
 */
#include "dashboard/games_page.h"

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"
#include "dashboard/svg_chart.h"
#include "dashboard/utc_text.h"

namespace korvel::server {
namespace {

// Turns the two stored outcomes with a French label into that label and returns any other value as
// it is stored. The result is not escaped, so the caller has to do it.
std::string outcomeName(const std::string& outcome) {
    if (outcome == "gagne")
        return "Gagné";
    if (outcome == "perdu")
        return "Perdu";
    return outcome;
}

// One numeric cell, with the value both as text and in data-value. An integer needs no escaping.
std::string number(std::int64_t value) {
    return "<td class=\"n\" data-value=\"" + std::to_string(value) + "\">" + std::to_string(value) +
           "</td>";
}

// The prize table of one layer. The closing div at the end belongs to the scroll region opened
// before the table.
std::string stockTable(const LayerPlays& layer) {
    std::string html = "<h3>Lots du jeu " + htmlEscape(layer.layerId) + "</h3>";
    html += PageFrame::scrollRegion("Lots du jeu " + layer.layerId) +
            "<table><thead><tr><th scope=\"col\">Lot</th>"
            "<th scope=\"col\" class=\"n\">Stock</th><th scope=\"col\" class=\"n\">Gagnés</th>"
            "<th scope=\"col\" class=\"n\">Restants</th></tr></thead><tbody>";
    for (const PrizeStock& prize : layer.prizes) {
        // A prize without a name in the game file is listed under its id.
        html += "<tr class=\"prize\"><td>" +
                htmlEscape(prize.name.empty() ? prize.prizeId : prize.name) + "</td>";
        if (prize.stock) {
            // Stock comes from the game file and wins from the store, so wins can exceed a stock
            // that was lowered later. The remainder then stops at zero: a stock of 10 with 3 wins
            // leaves 7, with 12 wins it shows 0 rather than -2.
            html += number(*prize.stock) + number(prize.awarded) +
                    number(std::max<std::int64_t>(*prize.stock - prize.awarded, 0));
        } else {
            // Without a stock there is nothing to subtract from, so these two cells hold a word
            // and no data-value.
            html += "<td class=\"n\">illimité</td>" + number(prize.awarded) +
                    "<td class=\"n\">illimité</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table></div>";
}

}  // namespace

std::string gamesPage(const GamesFigures& games, const PageQuery& query,
                      const PublisherTimeZone& zone) {
    std::string body = "<section><h2>Jeux : " + htmlEscape(games.application) + "</h2>";
    // The form gets the period the figures were computed for, which also holds the default dates
    // when the request named none.
    body += PageFrame::periodForm("/dashboard/games", query, games.period) + "</section>";

    // The totals are added up from the layers. A play with an outcome other than these three
    // counts in the layer's plays but in none of the sums, so they need not add up to all plays.
    std::int64_t won = 0, lost = 0, errors = 0;
    for (const LayerPlays& layer : games.layers) {
        won += layer.won;
        lost += layer.lost;
        errors += layer.errors;
    }
    body += "<div class=\"figures\">";
    body += PageFrame::figure("Parties gagnées", std::to_string(won));
    body += PageFrame::figure("Parties perdues", std::to_string(lost));
    body += PageFrame::figure("Parties en erreur", std::to_string(errors));
    // Registrations and agreements are counts over the whole period, not the length of the
    // participant list, which is capped.
    body += PageFrame::figure("Inscriptions", std::to_string(games.registrations));
    body +=
        PageFrame::figure("Acceptent l'utilisation de leurs données", std::to_string(games.optIns));
    body += "</div>";

    body += "<section><h2>Parties par jeu</h2>";
    if (games.layers.empty()) {
        body += "<p>Aucune partie sur cette période.</p>";
    } else {
        std::vector<SvgChart::Bar> bars;
        // Three bars per layer in a fixed order, so two layers give six bars, those of a layer
        // side by side.
        for (const LayerPlays& layer : games.layers) {
            bars.push_back({layer.layerId + " gagnées", layer.won});
            bars.push_back({layer.layerId + " perdues", layer.lost});
            bars.push_back({layer.layerId + " en erreur", layer.errors});
        }
        body += SvgChart::bars(bars, "Parties gagnées, perdues et en erreur par jeu");
        body +=
            PageFrame::scrollRegion("Parties par jeu") +
            "<table><thead><tr><th scope=\"col\">Marqueur</th>"
            "<th scope=\"col\">Jeu</th><th scope=\"col\" class=\"n\">Parties</th>"
            "<th scope=\"col\" class=\"n\">Gagnées</th><th scope=\"col\" class=\"n\">Perdues</th>"
            "<th scope=\"col\" class=\"n\">Erreurs</th>"
            "<th scope=\"col\" class=\"n\">Inscriptions</th></tr></thead><tbody>";
        for (const LayerPlays& layer : games.layers) {
            body += "<tr class=\"layer\"><td>" + htmlEscape(layer.markerUid) + "</td><td>" +
                    htmlEscape(layer.layerId) + "</td>" + number(layer.plays) + number(layer.won) +
                    number(layer.lost) + number(layer.errors) + number(layer.registered) + "</tr>";
        }
        body += "</tbody></table></div>";
        for (const LayerPlays& layer : games.layers) {
            // A layer has no prizes when its game file is missing, unreadable or lists none; its
            // table is then left out.
            if (!layer.prizes.empty())
                body += stockTable(layer);
        }
    }
    body += "</section>";

    body += "<section><h2>Inscriptions</h2>";
    if (games.participants.empty()) {
        body += "<p>Aucune inscription sur cette période.</p>";
    } else {
        // The note appears only when the list is shorter than the count. With 620 registrations
        // and 500 participants loaded, it says that the 500 latest of 620 are shown.
        if (games.registrations > static_cast<std::int64_t>(games.participants.size())) {
            body += "<p>Les " + std::to_string(games.participants.size()) +
                    " inscriptions les plus récentes sur " + std::to_string(games.registrations) +
                    ".</p>";
        }
        body +=
            PageFrame::scrollRegion("Inscriptions") +
            "<table><thead><tr><th scope=\"col\">Reçue le</th>"
            "<th scope=\"col\">Marqueur</th><th scope=\"col\">Résultat</th>"
            "<th scope=\"col\">E-mail</th><th scope=\"col\">Nom</th><th scope=\"col\">Prénom</th>"
            "<th scope=\"col\">Société</th><th scope=\"col\">Téléphone</th>"
            "<th scope=\"col\">Date de naissance</th><th scope=\"col\">Accord</th></tr></thead>"
            "<tbody>";
        for (const Participant& p : games.participants) {
            const auto received = parseUtcText(p.receivedAt);
            // Times are shown in the publisher's zone; a stored time that cannot be parsed is
            // printed as it is instead of dropping the row. The participant's own entries are free
            // text, so each one is escaped.
            body += "<tr class=\"participant\"><td>" +
                    htmlEscape(received ? zone.localText(*received) : p.receivedAt) + "</td><td>" +
                    htmlEscape(p.markerUid) + "</td><td>" + htmlEscape(outcomeName(p.outcome)) +
                    "</td><td>" + htmlEscape(p.email) + "</td><td>" + htmlEscape(p.nom) +
                    "</td><td>" + htmlEscape(p.prenom) + "</td><td>" + htmlEscape(p.societe) +
                    "</td><td>" + htmlEscape(p.telephone) + "</td><td>" +
                    htmlEscape(p.datenaissance) + "</td><td>" + (p.okOptin == "1" ? "oui" : "non") +
                    "</td></tr>";
        }
        body += "</tbody></table></div>";
    }
    body += "</section>";
    return PageFrame::document("Tableau de bord", &query, body);
}

}  // namespace korvel::server
