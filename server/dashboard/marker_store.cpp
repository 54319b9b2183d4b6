/*
 * Computes the figures of one marker with several SQL statements run inside a single
 * database_.read callback. The period is settled first, from the caller's choice or from the
 * marker's latest dated visit, and LocalPeriod turns it into UTC bounds and a list of days. The
 * period statements then share one filter and one list of bound values, and their rows are folded
 * into a MarkerDetail. Undated visits are counted apart, since they belong to no period.
 */
#include "dashboard/marker_store.h"

#include "dashboard/local_period.h"
#include "dashboard/visit_sql.h"

namespace korvel::server {
namespace {

// Closed visits of marker $2 of application $1.
const char* const kClosed =
    "application_name = $1 AND marker_id = $2 AND closed_status IN ('30', '32')";
// Closed visits of the period ($2, $3) of marker $4 of application $1.
const std::string kVisits = closedVisitsSql() + " AND d.marker_id = $4";

// Groups visits by the first groupingLength characters of found_at, so the caller can map each
// slot to a local day. An unreadable duration becomes NULL in the CASE and SUM skips it; COALESCE
// gives 0 when a slot has no readable one. The caller reads the columns by position: slot, visits,
// seconds, readable visits.
std::string daysSql(std::size_t groupingLength) {
    const std::string valid = validDurationSql("d.duration_seconds");
    return "SELECT SUBSTR(d.found_at, 1, " + std::to_string(groupingLength) +
           ") AS slot, COUNT(*), COALESCE(SUM(CASE WHEN " + valid +
           " THEN d.duration_seconds END), 0), COUNT(*) FILTER (WHERE " + valid +
           ") FROM stats_documents d WHERE " + kVisits + " GROUP BY slot";
}

// The column order must match the field order of ContentFigures, because the rows are copied by
// position. The join counts content records, so a visit with two different contents adds one to
// each of them. A play time enters the sum only when it is not flagged invalid and also passes
// validDurationSql.
std::string contentsSql() {
    const std::string valid = "c.duration_invalid = 0 AND " + validDurationSql("c.seconds");
    return "SELECT c.content_id, COUNT(*), SUM(c.is_played), SUM(c.is_paused),"
           " SUM(c.is_fullscreen), SUM(c.is_muted), COALESCE(SUM(CASE WHEN " +
           valid + " THEN c.seconds END), 0), COUNT(*) FILTER (WHERE NOT (" + valid +
           ")) FROM stats_contents c JOIN stats_documents d ON d.id = c.document_id WHERE " +
           kVisits + " GROUP BY c.content_id ORDER BY c.content_id";
}

}  // namespace

MarkerDetail MarkerStore::marker(const std::string& application, const std::string& markerId,
                                 const std::optional<Period>& period,
                                 const PublisherTimeZone& zone) {
    MarkerDetail detail;
    database_.read([&](SqlSession& session) {
        // Starting from an empty detail matters because the code below adds to its totals: figures
        // left by an earlier run of this callback would be counted twice.
        detail = MarkerDetail{};
        std::optional<std::string> latest;
        if (!period) {
            // MAX without GROUP BY returns one row even when nothing matches, with NULL in it,
            // hence the isNull test. The latest visit is looked up only when the caller gave no
            // period.
            const SqlRows rows = session.run(
                std::string("SELECT MAX(found_at) FROM stats_documents WHERE ") + kClosed,
                {application, markerId});
            if (!rows.empty() && !rows.isNull(0, 0))
                latest = rows.text(0, 0);
        }
        const LocalPeriod local(zone, period, latest);
        // The order follows the placeholders of kVisits, where the marker is $4. kClosed has the
        // marker as $2, so its statements bind their own shorter list.
        const std::initializer_list<SqlValue> visits = {application, local.utcFrom(), local.utcTo(),
                                                        markerId};

        detail.application = application;
        detail.markerId = markerId;
        detail.timeZone = zone.name();
        detail.period = local.days();
        // Days are filled in before counting, so a day without visits still appears with 0 opens.
        // The size also has to be set before indexOf is used as an index below.
        detail.days.resize(local.dayCount());
        for (std::size_t i = 0; i < detail.days.size(); ++i)
            detail.days[i].day = local.days().from + std::chrono::days(i);

        const SqlRows days = session.run(daysSql(local.groupingLength()), visits);
        for (std::size_t row = 0; row < days.size(); ++row) {
            // A slot that gives no day is left out of the day and of the totals alike, so opens
            // stays equal to the sum of the days. Several slots can fall on the same day, hence
            // the additions.
            const auto day = local.dayOf(days.text(row, 0));
            if (!day)
                continue;
            detail.days[local.indexOf(*day)].opens += days.integer(row, 1);
            detail.opens += days.integer(row, 1);
            detail.totalSeconds += days.integer(row, 2);
            detail.timedOpens += days.integer(row, 3);
        }

        // This count covers the marker's whole history, not the period: a visit without a date
        // cannot be placed in one. COUNT returns exactly one row, so row 0 can be read directly.
        detail.undatedOpens = session
                                  .run(std::string("SELECT COUNT(*) FROM stats_documents WHERE ") +
                                           kClosed + " AND found_at IS NULL",
                                       {application, markerId})
                                  .integer(0, 0);
        readTimeOnMarker(session.run(timeOnMarkerSql(kVisits), visits), detail.timeOnMarker);

        const SqlRows orientations =
            session.run("SELECT d.orientation, COUNT(*) FROM stats_documents d WHERE " + kVisits +
                            " GROUP BY d.orientation ORDER BY d.orientation",
                        visits);
        for (std::size_t row = 0; row < orientations.size(); ++row)
            detail.orientations.push_back(
                {orientations.text(row, 0), orientations.integer(row, 1)});

        const SqlRows contents = session.run(contentsSql(), visits);
        for (std::size_t row = 0; row < contents.size(); ++row) {
            detail.contents.push_back({contents.text(row, 0), contents.integer(row, 1),
                                       contents.integer(row, 2), contents.integer(row, 3),
                                       contents.integer(row, 4), contents.integer(row, 5),
                                       contents.integer(row, 6), contents.integer(row, 7)});
        }
    });
    return detail;
}

}  // namespace korvel::server
