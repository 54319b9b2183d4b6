#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dashboard/overview.h"

namespace korvel::server {

// The dashboard's HTML pages, French, self-contained (inline style and SVG, no script). Every
// text that comes from outside is escaped.
std::string loginPage(std::string_view message);
std::string applicationsPage(const std::vector<std::string>& applications);
std::string overviewPage(const Overview& overview);
std::string notFoundPage();
std::string errorPage(std::string_view message);

}  // namespace korvel::server
