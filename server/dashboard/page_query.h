#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dashboard/overview.h"

namespace korvel::server {

// What a page shows, as its address carries it: the application, the marker, the period if one
// was chosen, the publisher's time zone.
struct PageQuery {
    std::string application;
    std::string markerId;
    std::optional<Period> period;
    std::string timeZone;

    // path followed by the query's parameters, percent-encoded (not HTML-escaped).
    std::string link(std::string_view path) const;
    // The same query for another marker.
    PageQuery forMarker(std::string markerId) const;
};

}  // namespace korvel::server
