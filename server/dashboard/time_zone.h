#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace korvel::server {

// The publisher's time zone, an IANA zone of the system's time zone database: the dashboard's
// days begin at its midnights.
class PublisherTimeZone {
  public:
    static constexpr const char* kDefault = "UTC";

    // nullopt when the name is no zone of the database.
    static std::optional<PublisherTimeZone> named(std::string_view name);

    const std::string& name() const { return name_; }
    // The day, on the zone's calendar, that holds the instant.
    std::chrono::sys_days localDay(std::chrono::sys_seconds instant) const;
    // The instant the zone's day begins (its first existing moment when midnight is skipped).
    std::chrono::sys_seconds dayStart(std::chrono::sys_days day) const;
    // "04/07/2023 11:05" of the instant on the zone's clock.
    std::string localText(std::chrono::sys_seconds instant) const;
    // The length of the leading part of a UTC text (13 the hour, 16 the minute, 19 the second)
    // within which every instant of [from, to) falls on one local day: the coarsest that the
    // zone's offsets and changes over that range allow.
    std::size_t groupingLength(std::chrono::sys_seconds from, std::chrono::sys_seconds to) const;

  private:
    PublisherTimeZone(const date::time_zone* zone, std::string name)
        : zone_(zone), name_(std::move(name)) {}

    const date::time_zone* zone_;  // owned by the database, which lives as long as the process
    std::string name_;
};

}  // namespace korvel::server
