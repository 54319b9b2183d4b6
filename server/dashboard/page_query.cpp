/*
 * Rebuilds the address of a dashboard page from its query, so that a link from one page to another
 * keeps the application, marker, period and zone.
 */
#include "dashboard/page_query.h"

#include "core/percent_encoding.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

std::string PageQuery::link(std::string_view path) const {
    std::string out(path);
    char separator = '?';
    const auto add = [&](std::string_view name, const std::string& value) {
        out += separator;
        out += name;
        out += '=';
        out += percentEncode(value);
        separator = '&';
    };
    if (!application.empty())
        add("app", application);
    if (!markerId.empty())
        add("marker", markerId);
    if (period) {
        add("from", isoDay(period->from));
        add("to", isoDay(period->to));
    }
    // The default zone is left out like an empty one, so both give the same address; a query with
    // nothing set returns the path alone, without "?".
    if (!timeZone.empty() && timeZone != PublisherTimeZone::kDefault)
        add("tz", timeZone);
    return out;
}

PageQuery PageQuery::forMarker(std::string marker) const {
    PageQuery query = *this;
    query.markerId = std::move(marker);
    return query;
}

}  // namespace korvel::server
