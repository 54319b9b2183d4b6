#pragma once

#include <string>

#include "dashboard/marker_detail.h"
#include "dashboard/page_query.h"

namespace korvel::server {

// The page of one marker of an application.
std::string markerPage(const MarkerDetail& detail, const PageQuery& query);

}  // namespace korvel::server
