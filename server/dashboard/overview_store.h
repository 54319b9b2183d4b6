#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/database.h"
#include "dashboard/overview.h"

namespace korvel::server {

struct Period {
    std::chrono::sys_days from;
    std::chrono::sys_days to;
};

// The dashboard's figures, read from the server's store on either backend (on SQLite, on
// read-only connections, which WAL lets read while the server writes). Every statement binds its
// values. A failed query throws StorageError.
class OverviewStore {
  public:
    explicit OverviewStore(Database& database) : database_(database) {}

    // The applications that sent statistics, by name.
    std::vector<std::string> applications();
    // Without a period: the kDefaultPeriodDays days ending with the application's latest dated
    // visit (today, in UTC, when it has none).
    Overview overview(const std::string& application, const std::optional<Period>& period);

  private:
    Database& database_;
};

}  // namespace korvel::server
