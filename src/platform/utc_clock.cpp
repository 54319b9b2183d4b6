/*
 * Converts between UTC times and fixed-width date text, and picks the clock that supplies the
 * current time.
 */
#include "platform/utc_clock.h"

#include <charconv>
#include <cstdio>

#include "engine/core/world.h"

namespace korvel {

std::string formatUtcDateTime(UtcTime time) {
    using namespace std::chrono;
    // `floor` rounds towards the past, so times before 1970 work too: one millisecond before the
    // epoch falls on 1969-12-31 and leaves a positive 23:59:59 for the time of day.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<std::chrono::seconds>(time - day)};
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
                  static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return buffer;
}

std::optional<UtcTime> parseUtcDateTime(std::string_view text) {
    using namespace std::chrono;
    // The length is tested first, which keeps the indexing that follows inside the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto number = [&](std::size_t pos, std::size_t len, int& out) {
        auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, out);
        // Requires the whole field to be consumed, so "1 " or "1x" is no number.
        return ec == std::errc() && ptr == text.data() + pos + len;
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, mi) || !number(17, 2, s)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // `ok` knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. The tests
    // below zero are needed because `from_chars` reads "-1" as a valid two-character number.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    return UtcTime{sys_days{ymd}} + hours{h} + minutes{mi} + std::chrono::seconds{s};
}

UtcTime utcNow(const World& world) {
    // A clock registered with the world takes precedence, so a run with a manual clock sees its
    // time here.
    if (const auto* clock = world.service<UtcClock>())
        return clock->now();
    return SystemUtcClock().now();
}

}  // namespace korvel
