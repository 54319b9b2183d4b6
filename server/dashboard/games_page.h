#pragma once

#include <string>

#include "dashboard/games_figures.h"
#include "dashboard/page_query.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

// The games page of an application, registrations and their participants included.
std::string gamesPage(const GamesFigures& games, const PageQuery& query,
                      const PublisherTimeZone& zone);

}  // namespace korvel::server
