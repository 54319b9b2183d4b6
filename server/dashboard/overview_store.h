#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/database.h"
#include "dashboard/overview.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

// The figures of the applications list and of an application's overview, read from the
// server's store on either backend, each answer on one snapshot. Every statement binds its
// values; a failed query throws StorageError.
class OverviewStore {
  public:
    explicit OverviewStore(Database& database) : database_(database) {}

    // The applications that sent statistics, by name.
    std::vector<std::string> applications();
    // Without a period: the kDefaultPeriodDays days ending with the application's latest dated
    // visit (today when it has none), in the zone.
    Overview overview(const std::string& application, const std::optional<Period>& period,
                      const PublisherTimeZone& zone);

  private:
    Database& database_;
};

}  // namespace korvel::server
