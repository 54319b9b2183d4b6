/*
 * Turns UTC times, spans and the screen's shape into the texts and codes used by the statistics.
 * The functions keep no state and rely on UtcTime counting milliseconds.
 */
#include "stats/stats_text.h"

#include <cmath>
#include <cstdint>

#include "engine/core/screen.h"

namespace korvel {

StatsJson statsDateNode(UtcTime time) {
    using namespace std::chrono;
    // Floor rounds down before 1970 too, so the time of day stays between 0 and 24 hours even for
    // kZeroDateTime.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<std::chrono::seconds>(time - day)};
    StatsJson node = StatsJson::object();
    node.set("date", std::to_string(static_cast<int>(ymd.year())) + "-" +
                         std::to_string(static_cast<unsigned>(ymd.month())) + "-" +
                         std::to_string(static_cast<unsigned>(ymd.day())));
    node.set("time", std::to_string(hms.hours().count()) + "h" +
                         std::to_string(hms.minutes().count()) + "m" +
                         std::to_string(hms.seconds().count()));
    return node;
}

std::string statsDurationText(double seconds) {
    // Spans beyond what a 64-bit millisecond count holds are cut to it rather than failing.
    constexpr double kLimitMs = 9.0e18;
    // A span that is not finite counts as zero. The next line rounds halves away from zero: 0.0625
    // s is 62.5 ms and becomes 63.
    double ms = std::isfinite(seconds) ? seconds * 1000.0 : 0.0;
    ms = ms >= 0 ? std::floor(ms + 0.5) : std::ceil(ms - 0.5);
    if (ms > kLimitMs)
        ms = kLimitMs;
    if (ms < -kLimitMs)
        ms = -kLimitMs;
    const std::int64_t totalSeconds = static_cast<std::int64_t>(ms) / 1000;
    const std::int64_t secondsPart = totalSeconds % 60;
    const std::int64_t minutesPart = (totalSeconds / 60) % 60;
    // Modulo 24 drops the whole days: 90061 s is 25 h 1 min 1 s, which leaves 1 hour and gives
    // "61m1".
    const std::int64_t hoursPart = (totalSeconds / 3600) % 24;
    return std::to_string(hoursPart * 60 + minutesPart) + "m" + std::to_string(secondsPart);
}

double secondsBetween(UtcTime from, UtcTime to) {
    return static_cast<double>((to - from).count()) / 1000.0;
}

int orientationCode(const Screen& screen) {
    return screen.width() > screen.height() ? 20 : 21;
}

}  // namespace korvel
