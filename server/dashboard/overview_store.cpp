/*
 * Lists the applications of the store and computes the overview of one of them. An overview
 * settles its period first, then reads visits grouped by time slot and marker, and that single
 * result feeds the daily counts, the totals and the per-marker figures. Separate statements count
 * undated visits and sort visits by duration. The marker list is ranked and cut last, so the
 * totals cover the markers that drop out of it too.
 */
#include "dashboard/overview_store.h"

#include <algorithm>
#include <map>

#include "dashboard/local_period.h"
#include "dashboard/visit_sql.h"

namespace korvel::server {
namespace {

// Filter for the statements that look beyond the period. It uses $1 alone, so they bind just the
// application.
const char* const kClosed = "application_name = $1 AND closed_status IN ('30', '32')";

// Closed visits of the period grouped by the leading part of their found time and the marker.
std::string visitsSql(std::size_t groupingLength) {
    // The same validity test decides which durations are summed and which visits are counted as
    // timed, so the mean shown on the page divides matching figures.
    const std::string valid = validDurationSql("d.duration_seconds");
    return "SELECT SUBSTR(d.found_at, 1, " + std::to_string(groupingLength) +
           ") AS slot, d.marker_id, COUNT(*), COALESCE(SUM(CASE WHEN " + valid +
           " THEN d.duration_seconds END), 0), COUNT(*) FILTER (WHERE " + valid +
           ") FROM stats_documents d WHERE " + closedVisitsSql() + " GROUP BY slot, d.marker_id";
}

}  // namespace

std::vector<std::string> OverviewStore::applications() {
    std::vector<std::string> names;
    database_.read([&](SqlSession& session) {
        // There is no filter on status, so an application with no closed visit is listed too; its
        // overview then shows zeros.
        const SqlRows rows =
            session.run("SELECT DISTINCT application_name FROM stats_documents ORDER BY 1");
        for (std::size_t row = 0; row < rows.size(); ++row)
            names.push_back(rows.text(row, 0));
    });
    return names;
}

Overview OverviewStore::overview(const std::string& application,
                                 const std::optional<Period>& period,
                                 const PublisherTimeZone& zone) {
    Overview overview;
    database_.read([&](SqlSession& session) {
        // The totals below are built by addition, so they must start from zero whenever this
        // callback runs.
        overview = Overview{};
        std::optional<std::string> latest;
        if (!period) {
            // MAX ignores NULL dates and yields a single NULL when no closed visit is dated;
            // latest then stays empty and LocalPeriod has to choose the days without it.
            const SqlRows rows = session.run(
                std::string("SELECT MAX(found_at) FROM stats_documents WHERE ") + kClosed,
                {application});
            if (!rows.empty() && !rows.isNull(0, 0))
                latest = rows.text(0, 0);
        }
        const LocalPeriod local(zone, period, latest);
        overview.application = application;
        overview.timeZone = zone.name();
        overview.period = local.days();
        // One entry is made for each day of the period up front. Quiet days keep 0 opens, and
        // indexOf can address the vector directly.
        overview.days.resize(local.dayCount());
        for (std::size_t i = 0; i < overview.days.size(); ++i)
            overview.days[i].day = local.days().from + std::chrono::days(i);

        std::map<std::string, MarkerFigures> perMarker;
        const SqlRows visits = session.run(visitsSql(local.groupingLength()),
                                           {application, local.utcFrom(), local.utcTo()});
        for (std::size_t row = 0; row < visits.size(); ++row) {
            const auto day = local.dayOf(visits.text(row, 0));
            if (!day)
                continue;
            const std::int64_t opens = visits.integer(row, 2);
            overview.days[local.indexOf(*day)].opens += opens;
            // A marker comes back once per slot, so its rows are merged here. Slots with 2 and 3
            // opens of the same marker give one entry with 5, and both also go into the
            // application's totals.
            MarkerFigures& marker = perMarker[visits.text(row, 1)];
            marker.markerId = visits.text(row, 1);
            marker.opens += opens;
            marker.totalSeconds += visits.integer(row, 3);
            overview.opens += opens;
            overview.totalSeconds += visits.integer(row, 3);
            overview.timedOpens += visits.integer(row, 4);
        }

        // Not limited to the period, since these visits have no date to compare. The aggregate
        // yields one row even for no match.
        overview.undatedOpens =
            session
                .run(std::string("SELECT COUNT(*) FROM stats_documents WHERE ") + kClosed +
                         " AND found_at IS NULL",
                     {application})
                .integer(0, 0);
        readTimeOnMarker(session.run(timeOnMarkerSql(closedVisitsSql()),
                                     {application, local.utcFrom(), local.utcTo()}),
                         overview.timeOnMarker);

        // Moving the figures empties the map's values, so perMarker must not be read after this
        // loop.
        for (auto& [id, figures] : perMarker)
            overview.topMarkers.push_back(std::move(figures));
        // The map delivers markers by id and the stable sort keeps that order among equals, so
        // ties do not change between loads. Opens of a 3, b 5 and c 3 give b, a, c. The cut has to
        // come after the sort, or it would keep the first ids instead of the most opened markers.
        std::stable_sort(
            overview.topMarkers.begin(), overview.topMarkers.end(),
            [](const MarkerFigures& a, const MarkerFigures& b) { return a.opens > b.opens; });
        if (overview.topMarkers.size() > kTopMarkers)
            overview.topMarkers.resize(kTopMarkers);
    });
    return overview;
}

}  // namespace korvel::server
