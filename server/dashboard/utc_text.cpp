/*
 * Writes and reads the UTC text form of times, at second precision. Reading checks the length,
 * then the separators and digits, then the ranges, before it builds an instant.
 */
#include "dashboard/utc_text.h"

#include <charconv>
#include <cstdio>

namespace korvel::server {
namespace {

// Succeeds if the digits fill the whole field, so "1x" fails. It checks no bounds: the caller must
// know that the field lies inside the text. from_chars accepts a minus sign, so "-5" passes here
// as -5.
bool number(std::string_view text, std::size_t at, std::size_t length, int& value) {
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + length, value);
    return error == std::errc() && end == begin + length;
}

}  // namespace

std::string utcText(std::chrono::sys_seconds instant) {
    // floor rounds towards the past, so the time of day stays positive for instants before 1970
    // too.
    const auto day = std::chrono::floor<std::chrono::days>(instant);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(instant - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<std::chrono::sys_seconds> parseUtcText(std::string_view text) {
    // The Z is dropped just from the full form; "2023-07-04T11Z" has 14 characters and is refused
    // by the next test.
    if (text.size() == 20 && text.back() == 'Z')
        text.remove_suffix(1);
    // These lengths also guarantee that the fixed positions read below up to the hour exist.
    if (text.size() != 13 && text.size() != 16 && text.size() != 19)
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || !number(text, 0, 4, year) ||
        !number(text, 5, 2, month) || !number(text, 8, 2, day) || !number(text, 11, 2, hour)) {
        return std::nullopt;
    }
    // Fields the text does not hold keep their 0, so "2023-07-04T11" reads as 11:00:00.
    if (text.size() >= 16 && (text[13] != ':' || !number(text, 14, 2, minute)))
        return std::nullopt;
    if (text.size() == 19 && (text[16] != ':' || !number(text, 17, 2, second)))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() refuses dates such as 30 February; the lower limits catch the negative numbers that the
    // field reader lets through.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

}  // namespace korvel::server
