#include "dashboard/overview_store.h"

#include <algorithm>
#include <map>

#include "core/stats_document.h"

namespace korvel::server {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

const std::string kDurationBound = std::to_string(kDurationMaxMinutes * 60 + kDurationMaxSeconds);
const std::string kValidDuration =
    "duration_seconds BETWEEN -" + kDurationBound + " AND " + kDurationBound;

// Closed visits of one application grouped by the day (UTC) their marker was found and the
// marker.
const std::string kVisitsSql =
    "SELECT SUBSTR(found_at, 1, 10) AS found_day, marker_id, COUNT(*),"
    " COALESCE(SUM(CASE WHEN " +
    kValidDuration +
    " THEN duration_seconds END), 0),"
    " COUNT(*) FILTER (WHERE " +
    kValidDuration +
    ")"
    " FROM stats_documents WHERE application_name = $1 AND closed_status IN ('30', '32')"
    " GROUP BY found_day, marker_id";

struct VisitGroup {
    std::optional<sys_days> day;
    std::string markerId;
    std::int64_t opens = 0;
    std::int64_t seconds = 0;
    std::int64_t timed = 0;
};

sys_days todayUtc() {
    return std::chrono::floor<days>(std::chrono::system_clock::now());
}

}  // namespace

std::vector<std::string> OverviewStore::applications() {
    std::vector<std::string> names;
    database_.read([&](SqlSession& session) {
        const SqlRows rows =
            session.run("SELECT DISTINCT application_name FROM stats_documents ORDER BY 1");
        for (std::size_t row = 0; row < rows.size(); ++row)
            names.push_back(rows.text(row, 0));
    });
    return names;
}

Overview OverviewStore::overview(const std::string& application,
                                 const std::optional<Period>& period) {
    std::vector<VisitGroup> groups;
    database_.read([&](SqlSession& session) {
        const SqlRows rows = session.run(kVisitsSql, {application});
        for (std::size_t row = 0; row < rows.size(); ++row) {
            VisitGroup group;
            if (!rows.isNull(row, 0))
                group.day = parseDay(rows.text(row, 0));
            group.markerId = rows.text(row, 1);
            group.opens = rows.integer(row, 2);
            group.seconds = rows.integer(row, 3);
            group.timed = rows.integer(row, 4);
            groups.push_back(std::move(group));
        }
    });

    Overview overview;
    overview.application = application;
    if (period) {
        overview.from = period->from;
        overview.to = period->to;
    } else {
        std::optional<sys_days> latest;
        for (const VisitGroup& group : groups) {
            if (group.day && (!latest || *group.day > *latest))
                latest = group.day;
        }
        overview.to = latest.value_or(todayUtc());
        overview.from = overview.to - days(kDefaultPeriodDays - 1);
    }

    std::map<sys_days, std::int64_t> perDay;
    std::map<std::string, MarkerFigures> perMarker;
    for (const VisitGroup& group : groups) {
        if (!group.day) {
            overview.undatedOpens += group.opens;
            continue;
        }
        if (*group.day < overview.from || *group.day > overview.to)
            continue;
        perDay[*group.day] += group.opens;
        MarkerFigures& marker = perMarker[group.markerId];
        marker.markerId = group.markerId;
        marker.opens += group.opens;
        marker.totalSeconds += group.seconds;
        overview.opens += group.opens;
        overview.totalSeconds += group.seconds;
        overview.timedOpens += group.timed;
    }
    for (sys_days day = overview.from; day <= overview.to; day += days(1)) {
        const auto it = perDay.find(day);
        overview.days.push_back({day, it == perDay.end() ? 0 : it->second});
    }
    for (auto& [id, figures] : perMarker)
        overview.topMarkers.push_back(std::move(figures));
    std::stable_sort(
        overview.topMarkers.begin(), overview.topMarkers.end(),
        [](const MarkerFigures& a, const MarkerFigures& b) { return a.opens > b.opens; });
    if (overview.topMarkers.size() > kTopMarkers)
        overview.topMarkers.resize(kTopMarkers);
    return overview;
}

}  // namespace korvel::server
