#pragma once

#include <string>

#include "platform/utc_clock.h"
#include "stats/stats_json.h"

namespace korvel {

class Screen;

// The date-time a record holds before it is set: 1 January of year 1, 00:00:00 UTC.
inline constexpr UtcTime kZeroDateTime{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};

// {"date":"Y-M-D", "time":"HhMmS"} of a UTC time, numbers without leading zeros.
StatsJson statsDateNode(UtcTime time);

// The duration text of a number of seconds: hours × 60 + minutes, "m", seconds, taken from the
// span rounded to the millisecond. Whole days are left out; a negative span gives negative
// components ("0m-5").
std::string statsDurationText(double seconds);

// Seconds from `from` to `to`.
double secondsBetween(UtcTime from, UtcTime to);

// 20 when the screen is wider than high (landscape), else 21 (portrait).
int orientationCode(const Screen& screen);

}  // namespace korvel
