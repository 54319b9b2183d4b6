#pragma once

#include <string_view>

#include "core/route.h"

namespace korvel::server {

// Maps a method and a raw request target (as it came on the request line) onto a route. The
// client puts its paths in the query string after "index.php?", so the query is split by hand:
// query-parameter parsing would see one key with no value. Every segment is percent-decoded;
// a segment that decodes to something holding "/", "\", NUL, or to "." or "..", is refused.
RouteResult matchRoute(std::string_view method, std::string_view target);

}  // namespace korvel::server
