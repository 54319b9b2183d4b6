#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dashboard/page_query.h"

namespace korvel::server {

// The dashboard's pages that hold no figures.
std::string loginPage(std::string_view message);
std::string applicationsPage(const std::vector<std::string>& applications, const PageQuery& query);
std::string notFoundPage();
std::string errorPage(std::string_view message);

}  // namespace korvel::server
