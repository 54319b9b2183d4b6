/*
 * Converts between UTC instants and the days and clock of one named zone, using the date library's
 * zone database. A zone is obtained through named, which checks the text before looking it up.
 * Days are carried as sys_days that stand for a calendar date of the zone; dayStart turns such a
 * date back into the instant it begins.
 */
#include "dashboard/time_zone.h"

#include <date/tz.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace korvel::server {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

constexpr std::size_t kMaxNameLength = 64;

// The characters of the database's names ("America/Argentina/Buenos_Aires", "Etc/GMT+5"); a
// name that holds any other is refused before the lookup.
bool plausibleName(std::string_view name) {
    // A leading "/" or a ".." would make the name read like a path rather than a zone.
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '/' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '_' || c == '-' || c == '+';
    });
}

// The shortest UTC prefix that is exact for a value: 7200 s is whole hours, so 13; 19800 s (5 h
// 30) is whole minutes, so 16; 561 s needs the seconds, so 19. Negative offsets work alike, as
// their remainder is 0 in the same cases.
std::size_t lengthFor(seconds value) {
    if (value.count() % 3600 == 0)
        return 13;
    if (value.count() % 60 == 0)
        return 16;
    return 19;
}

}  // namespace

std::optional<PublisherTimeZone> PublisherTimeZone::named(std::string_view name) {
    if (!plausibleName(name))
        return std::nullopt;
    // locate_zone reports an unknown name by throwing a runtime_error, turned here into nullopt.
    try {
        const date::time_zone* zone = date::locate_zone(name);
        return PublisherTimeZone(zone, std::string(name));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::chrono::sys_days PublisherTimeZone::localDay(sys_seconds instant) const {
    const auto local = zone_->to_local(instant);
    return std::chrono::sys_days(std::chrono::floor<std::chrono::days>(local).time_since_epoch());
}

sys_seconds PublisherTimeZone::dayStart(std::chrono::sys_days day) const {
    const date::local_seconds midnight(std::chrono::duration_cast<seconds>(day.time_since_epoch()));
    // When clocks going back make midnight happen twice, earliest takes the first; when it is
    // skipped, the library gives the instant of the change.
    return zone_->to_sys(midnight, date::choose::earliest);
}

std::string PublisherTimeZone::localText(sys_seconds instant) const {
    const auto local = zone_->to_local(instant);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{std::chrono::sys_days(day.time_since_epoch())};
    const std::chrono::hh_mm_ss clock(local - day);
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return text;
}

std::size_t PublisherTimeZone::groupingLength(sys_seconds from, sys_seconds to) const {
    std::size_t length = 13;
    sys_seconds at = from;
    // Each pass covers one span of constant offset and moves to its end, keeping the finest length
    // met. It stops early at 19, which nothing can exceed; an empty range gives 13.
    while (at < to && length < 19) {
        const date::sys_info info = zone_->get_info(at);
        length = std::max(length, lengthFor(info.offset));
        // A change at or after the end of the range cannot split a day inside it.
        if (info.end >= to)
            break;
        // A change inside the range moves a local midnight to the change's own instant.
        length = std::max(length, lengthFor(info.end.time_since_epoch()));
        at = info.end;
    }
    return length;
}

}  // namespace korvel::server
