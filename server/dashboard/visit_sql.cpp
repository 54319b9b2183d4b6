/*
 * Builds the SQL conditions and the grouping query for closed visits, and reads the grouped counts
 * back into the figures. The bucket numbers written into the query are the indexes used on
 * reading.
 */
#include "dashboard/visit_sql.h"

#include "core/stats_document.h"

namespace korvel::server {

// The column goes into the SQL as it is, so it must come from the code, not from outside.
std::string validDurationSql(const std::string& column) {
    const std::string bound = std::to_string(kDurationMaxMinutes * 60 + kDurationMaxSeconds);
    return column + " BETWEEN -" + bound + " AND " + bound;
}

std::string closedVisitsSql() {
    return "d.application_name = $1 AND d.closed_status IN ('30', '32') AND d.found_at >= $2 AND"
           " d.found_at < $3";
}

std::string timeOnMarkerSql(const std::string& where) {
    // The first matching WHEN wins: unreadable durations leave first, then each range needs just
    // its upper bound, provided the bounds ascend. A duration equal to a bound falls in the next
    // range.
    std::string bucket = "CASE WHEN d.duration_seconds IS NULL OR NOT (" +
                         validDurationSql("d.duration_seconds") + ") THEN -1";
    for (std::size_t i = 0; i < kTimeOnMarkerBounds.size(); ++i) {
        bucket += " WHEN d.duration_seconds < " + std::to_string(kTimeOnMarkerBounds[i]) +
                  " THEN " + std::to_string(i);
    }
    bucket += " ELSE " + std::to_string(kTimeOnMarkerBounds.size()) + " END";
    return "SELECT " + bucket + " AS bucket, COUNT(*) FROM stats_documents d WHERE " + where +
           " GROUP BY bucket";
}

void readTimeOnMarker(const SqlRows& rows, TimeOnMarker& figures) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::int64_t bucket = rows.integer(row, 0);
        // A bucket outside the array, -1 included, counts as unreadable.
        if (bucket >= 0 && static_cast<std::size_t>(bucket) < figures.visits.size()) {
            figures.visits[static_cast<std::size_t>(bucket)] += rows.integer(row, 1);
        } else {
            figures.unreadable += rows.integer(row, 1);
        }
    }
}

}  // namespace korvel::server
