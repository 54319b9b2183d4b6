#pragma once

#include <string>

#include "dashboard/overview.h"
#include "dashboard/page_query.h"

namespace korvel::server {

// The overview page of an application.
std::string overviewPage(const Overview& overview, const PageQuery& query);

}  // namespace korvel::server
