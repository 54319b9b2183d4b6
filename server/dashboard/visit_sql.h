#pragma once

#include <string>

#include "core/sql_rows.h"
#include "dashboard/overview.h"

namespace korvel::server {

// Pieces of the dashboard's SQL, written once for both stores.

// A stored duration counts in the sums only inside the range a duration text can hold.
std::string validDurationSql(const std::string& column);
// The documents d of closed visits of application $1 found within [$2, $3) (UTC texts).
std::string closedVisitsSql();
// One row (bucket, visits) per range of time on the marker over the documents d of the where
// clause: bucket -1 for an unreadable duration, then 0 for the shortest range up to the longest.
std::string timeOnMarkerSql(const std::string& where);
// Adds the rows of a timeOnMarkerSql query to the figures.
void readTimeOnMarker(const SqlRows& rows, TimeOnMarker& figures);

}  // namespace korvel::server
