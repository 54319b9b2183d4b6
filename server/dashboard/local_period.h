#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dashboard/overview.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

// A period of the publisher's days as the store selects it: the UTC times it spans, and how
// much of a stored UTC time tells its local day.
class LocalPeriod {
  public:
    // The chosen period, or else the kDefaultPeriodDays days ending on the day of latest (a
    // stored UTC time), or today when there is none.
    LocalPeriod(const PublisherTimeZone& zone, const std::optional<Period>& chosen,
                const std::optional<std::string>& latest);

    const Period& days() const { return days_; }
    // [utcFrom, utcTo) as stored UTC texts.
    const std::string& utcFrom() const { return utcFrom_; }
    const std::string& utcTo() const { return utcTo_; }
    std::size_t groupingLength() const { return groupingLength_; }
    // The local day of a stored UTC time or of its leading groupingLength() characters; nullopt
    // when unreadable or outside the period.
    std::optional<std::chrono::sys_days> dayOf(std::string_view utc) const;
    // Index of a day in the period.
    std::size_t indexOf(std::chrono::sys_days day) const;
    std::size_t dayCount() const;

  private:
    const PublisherTimeZone& zone_;
    Period days_;
    std::string utcFrom_;
    std::string utcTo_;
    std::size_t groupingLength_ = 13;
};

}  // namespace korvel::server
