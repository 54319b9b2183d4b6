/*
 * Builds the HTML of the candidate pictures page from a list already read from the store: a count,
 * one item per picture with its lazily loaded thumbnail linking to the full PNG, then links to the
 * neighbouring pages. Times are shown in the publisher's zone, and the finished body is handed to
 * PageFrame for the surrounding document.
 */
#include "dashboard/pictures_page.h"

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"
#include "dashboard/utc_text.h"

namespace korvel::server {
namespace {

// The query's link may or may not carry parameters already, so the separator depends on whether it
// holds a "?". The text goes in unescaped and must therefore be fixed HTML from the code.
std::string pageLink(const PageQuery& query, std::int64_t page, const char* text) {
    std::string link = query.link("/dashboard/pictures");
    link += (link.find('?') == std::string::npos ? "?" : "&") + std::string("page=") +
            std::to_string(page);
    return "<a href=\"" + htmlEscape(link) + "\">" + text + "</a>";
}

}  // namespace

std::string picturesPage(const PictureList& list, const PageQuery& query,
                         const PublisherTimeZone& zone) {
    std::string body = "<section><h2>Photos candidates</h2><p>" + std::to_string(list.total) +
                       (list.total > 1 ? " photos reçues" : " photo reçue") + ", heure de " +
                       htmlEscape(zone.name()) + ".</p>";
    if (list.pictures.empty()) {
        body += "<p>Aucune photo sur cette page.</p>";
    } else {
        body += "<ul class=\"pictures\">";
        for (const PictureEntry& picture : list.pictures) {
            const std::string id = std::to_string(picture.id);
            // A stored time that does not parse is shown as it stands; that is why the result is
            // escaped in both cases.
            const auto received = parseUtcText(picture.receivedAt);
            const std::string when =
                htmlEscape(received ? zone.localText(*received) : picture.receivedAt);
            body += "<li class=\"picture\"><a href=\"/dashboard/pictures/" + id +
                    ".png\"><img src=\"/dashboard/pictures/" + id +
                    "/thumbnail.png\" alt=\"Photo candidate " + id + " du " + when +
                    "\" loading=\"lazy\"></a>Reçue le " + when + "<br>" +
                    std::to_string(picture.width) + " × " + std::to_string(picture.height) +
                    " px<br>Utilisateur " + htmlEscape(picture.udid) + ", interface " +
                    htmlEscape(picture.interfaceName) + "</li>";
        }
        body += "</ul>";
    }
    // Rounds up: 49 pictures at 24 a page make (49 + 23) / 24 = 3 pages, and none make 0, which
    // leaves the navigation out.
    const std::int64_t pages = (list.total + PictureList::kPerPage - 1) / PictureList::kPerPage;
    if (pages > 1) {
        body += "<nav class=\"pages\" aria-label=\"Pages de photos\">";
        if (list.page > 1)
            body += pageLink(query, list.page - 1, "Page précédente");
        body +=
            "<span>Page " + std::to_string(list.page) + " sur " + std::to_string(pages) + "</span>";
        if (list.page < pages)
            body += pageLink(query, list.page + 1, "Page suivante");
        body += "</nav>";
    }
    body += "</section>";
    return PageFrame::document("Tableau de bord", &query, body);
}

}  // namespace korvel::server
