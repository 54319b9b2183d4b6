#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/overview.h"

struct sqlite3;

namespace korvel::server {

struct Period {
    std::chrono::sys_days from;
    std::chrono::sys_days to;
};

// The dashboard's figures, read from the server's SQLite store on a read-only connection of its
// own (WAL lets it read while the server writes). Every statement binds its values. Opening or a
// failed query throws StorageError.
class OverviewStore {
  public:
    explicit OverviewStore(const std::filesystem::path& file);
    ~OverviewStore();
    OverviewStore(const OverviewStore&) = delete;
    OverviewStore& operator=(const OverviewStore&) = delete;

    // The applications that sent statistics, by name.
    std::vector<std::string> applications();
    // Without a period: the kDefaultPeriodDays days ending with the application's latest dated
    // visit (today, in UTC, when it has none).
    Overview overview(const std::string& application, const std::optional<Period>& period);

  private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace korvel::server
