/*
 * Builds the login form, the list of applications and the two message pages as HTML strings. Each
 * function assembles its own section, puts the texts it is given through htmlEscape and hands the
 * result to PageFrame::document, which wraps it into a page.
 */
#include "dashboard/dashboard_pages.h"

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"

namespace korvel::server {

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
    // The frame gets no query here, whereas the other pages pass one, if only a default one.
    return PageFrame::document("Tableau de bord", nullptr, body);
}

std::string applicationsPage(const std::vector<std::string>& applications, const PageQuery& query) {
    std::string body = "<section><h2>Applications</h2>";
    if (applications.empty()) {
        body += "<p>Aucune statistique reçue pour l'instant.</p>";
    } else {
        body += "<ul>";
        for (const std::string& name : applications) {
            // Working on a copy keeps the other settings of the query, so the links of two entries
            // differ only in the application.
            PageQuery app = query;
            app.application = name;
            // The finished link is escaped as well, since it stands in a quoted attribute, where
            // an & has to be written as an entity.
            body += "<li><a href=\"" + htmlEscape(app.link("/dashboard/overview")) + "\">" +
                    htmlEscape(name) + "</a> — <a href=\"" +
                    htmlEscape(app.link("/dashboard/games")) + "\">jeux</a></li>";
        }
        body += "</ul>";
    }
    body += "</section>";
    return PageFrame::document("Tableau de bord", &query, body);
}

std::string notFoundPage() {
    const PageQuery none;
    return PageFrame::document("Tableau de bord", &none,
                               "<section><h2>Page introuvable</h2></section>");
}

std::string errorPage(std::string_view message) {
    const PageQuery none;
    return PageFrame::document(
        "Tableau de bord", &none,
        "<section><p class=\"error\" role=\"alert\">" + htmlEscape(message) + "</p></section>");
}

}  // namespace korvel::server
