#pragma once

#include <optional>
#include <string>

#include "core/database.h"
#include "dashboard/marker_detail.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

// The figures of a marker page, read on one snapshot of the store. Every statement binds its
// values; a failed query throws StorageError.
class MarkerStore {
  public:
    explicit MarkerStore(Database& database) : database_(database) {}

    // Without a period: the kDefaultPeriodDays days ending with the marker's latest dated visit.
    MarkerDetail marker(const std::string& application, const std::string& markerId,
                        const std::optional<Period>& period, const PublisherTimeZone& zone);

  private:
    Database& database_;
};

}  // namespace korvel::server
