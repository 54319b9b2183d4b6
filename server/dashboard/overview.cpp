/*
 * Converts between calendar days and their text form. isoDay writes the fixed-width form, and
 * parseDay accepts looser input, splitting it at the first two hyphens and checking the numbers
 * before it builds a date.
 */
#include "dashboard/overview.h"

#include <charconv>
#include <cstdio>

namespace korvel::server {
namespace {

// Accepts one to four characters that form a whole number; "12x" fails because parsing stops
// before the end. The value may already be written when the result is false, so callers must test
// the result first.
bool readNumber(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && text.size() <= 4 && error == std::errc() &&
           end == text.data() + text.size();
}

}  // namespace

std::string isoDay(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<std::chrono::sys_days> parseDay(std::string_view text) {
    const std::size_t first = text.find('-');
    const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    // For "2023-7-4" the hyphens are at 4 and 6, which gives "2023", "7" and "4". A third hyphen
    // ends up in the day part: "2023-7--4" reads as -4 and fails the day < 1 test.
    int year = 0, month = 0, day = 0;
    if (!readNumber(text.substr(0, first), year) ||
        !readNumber(text.substr(first + 1, second - first - 1), month) ||
        !readNumber(text.substr(second + 1), day) || year < 1970 || month < 1 || day < 1) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // The tests above know nothing of month lengths; 2023-2-30 passes them and is refused here.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

}  // namespace korvel::server
