#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "dashboard/page_query.h"

namespace korvel::server {

// The parts every dashboard page is made of: French, self-contained (inline style and SVG, no
// script). Every text that comes from outside is escaped where it is put in.
class PageFrame {
  public:
    // A whole page: title, the header's navigation for the query (none on the login page),
    // and the body's HTML.
    static std::string document(std::string_view title, const PageQuery* navigation,
                                std::string_view body);
    // The form that picks the period and the time zone of a page at path.
    static std::string periodForm(std::string_view path, const PageQuery& query,
                                  const Period& shown);
    static std::string figure(std::string_view label, const std::string& value);
    // The opening of a region that scrolls sideways on a narrow screen (a wide table), named
    // and reachable with the keyboard; closed by "</div>".
    static std::string scrollRegion(std::string_view label);

    // "04/07/2023".
    static std::string frenchDay(std::chrono::sys_days day);
    // "45 s", "2 min 5 s", "3 h 2 min".
    static std::string duration(std::int64_t seconds);
    // "38 %" of a part of a whole; "—" of nothing.
    static std::string share(std::int64_t part, std::int64_t whole);
};

}  // namespace korvel::server
