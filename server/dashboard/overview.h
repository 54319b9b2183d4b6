#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::server {

// The longest period one page covers, and the one shown when none is chosen.
inline constexpr int kMaxPeriodDays = 366;
inline constexpr int kDefaultPeriodDays = 31;

// Days of the publisher's calendar, both ends included.
struct Period {
    std::chrono::sys_days from;
    std::chrono::sys_days to;
};

struct DayOpens {
    std::chrono::sys_days day;
    std::int64_t opens = 0;
};

struct MarkerFigures {
    std::string markerId;
    std::int64_t opens = 0;
    std::int64_t totalSeconds = 0;
};

// Visits by their time on the marker: below 10 s, 30 s, 1 min, 3 min, 10 min, and longer.
inline constexpr std::array<std::int64_t, 5> kTimeOnMarkerBounds = {10, 30, 60, 180, 600};
struct TimeOnMarker {
    std::array<std::int64_t, kTimeOnMarkerBounds.size() + 1> visits{};
    std::int64_t unreadable = 0;  // visits whose duration could not be read
};

// What the overview of one application shows over a period of the publisher's days. A visit
// counts once its marker was closed (status "30" or "32"), on the day (in the publisher's time
// zone) the marker was found; time on marker sums those visits' readable durations.
struct Overview {
    std::string application;
    std::string timeZone;
    Period period;
    std::vector<DayOpens> days;  // every day of the period, in order
    std::int64_t opens = 0;
    std::int64_t totalSeconds = 0;
    std::int64_t timedOpens = 0;    // visits whose duration was readable
    std::int64_t undatedOpens = 0;  // visits of the application without a readable date
    TimeOnMarker timeOnMarker;
    std::vector<MarkerFigures> topMarkers;  // most opened first, at most kTopMarkers
};

inline constexpr std::size_t kTopMarkers = 10;

// "YYYY-MM-DD" of a day.
std::string isoDay(std::chrono::sys_days day);
// Reads "Y-M-D" with or without leading zeros ("2023-7-4"); nullopt when it is no calendar day.
std::optional<std::chrono::sys_days> parseDay(std::string_view text);

}  // namespace korvel::server
