#include "dashboard/overview_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "core/stats_document.h"
#include "core/storage_error.h"

namespace korvel::server {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

const std::string kDurationBound = std::to_string(kDurationMaxMinutes * 60 + kDurationMaxSeconds);
const std::string kValidDuration =
    "duration_seconds BETWEEN -" + kDurationBound + " AND " + kDurationBound;

// Closed visits of one application grouped by the day text the client wrote and the marker.
const std::string kVisitsSql =
    "SELECT CASE WHEN json_valid(document) THEN"
    " json_extract(document, '$.marker.markerFoundDate.date') END AS found_day,"
    " marker_id, COUNT(*),"
    " COALESCE(SUM(CASE WHEN " +
    kValidDuration +
    " THEN duration_seconds END), 0),"
    " SUM(" +
    kValidDuration +
    ")"
    " FROM stats_documents WHERE application_name = ?1 AND closed_status IN ('30', '32')"
    " GROUP BY found_day, marker_id";

class Query {
  public:
    Query(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw StorageError(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, const std::string& text) {
        if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            throw StorageError(std::string("bind failed: ") + sqlite3_errmsg(db_));
        }
    }
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StorageError(std::string("query failed: ") + sqlite3_errmsg(db_));
    }
    std::string text(int column) const {
        const auto* data = sqlite3_column_text(stmt_, column);
        return data == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(data),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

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

OverviewStore::OverviewStore(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StorageError("cannot open " + file.string() + " for the dashboard: " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
}

OverviewStore::~OverviewStore() {
    sqlite3_close(db_);
}

std::vector<std::string> OverviewStore::applications() {
    std::lock_guard lock(mutex_);
    Query query(db_, "SELECT DISTINCT application_name FROM stats_documents ORDER BY 1");
    std::vector<std::string> names;
    while (query.step())
        names.push_back(query.text(0));
    return names;
}

Overview OverviewStore::overview(const std::string& application,
                                 const std::optional<Period>& period) {
    std::vector<VisitGroup> groups;
    {
        std::lock_guard lock(mutex_);
        Query query(db_, kVisitsSql);
        query.bind(1, application);
        while (query.step()) {
            VisitGroup group;
            if (!query.isNull(0))
                group.day = parseDay(query.text(0));
            group.markerId = query.text(1);
            group.opens = query.integer(2);
            group.seconds = query.integer(3);
            group.timed = query.integer(4);
            groups.push_back(std::move(group));
        }
    }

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
