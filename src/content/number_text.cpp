/*
 * Turns number text into float, double or int without consulting the locale. Decimal text takes
 * two steps: scan checks the whole text against the accepted form and rewrites it plainly while
 * tracking its magnitude, then read hands the result to std::from_chars and uses that magnitude to
 * settle a range error. Integers skip scan: they are parsed as an unsigned magnitude and get their
 * sign last. Unreadable text gives an empty optional, not an exception.
 */
#include "content/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace korvel {

namespace {

bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A number brought into the plain form from_chars reads: "-123.45e-6".
struct ScannedNumber {
    std::string plain;
    bool negative = false;
    // Decimal exponent of the leading non-zero digit (value about d.ddd x 10^lead); only
    // meaningful when `zero` is false. Tells overflow from underflow when from_chars refuses.
    std::int64_t lead = 0;
    bool zero = true;
};

// Gives nothing unless the whole trimmed text is consumed. With groups on and "," as separator,
// "+1,234.50" becomes "1234.50" with lead 3.
std::optional<ScannedNumber> scan(std::string_view text, const NumberFormat& format, bool groups) {
    text = trimBlanks(text);
    ScannedNumber number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        number.negative = text[i] == '-';
        // A plus sign is dropped because from_chars accepts a leading minus but no plus.
        if (number.negative)
            number.plain += '-';
        ++i;
    }
    bool digits = false;
    std::int64_t integerDigits = 0;  // significant ones, after leading zeros
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digits = true;
            number.plain += c;
            // Leading zeros are copied but not counted: "007" has one significant digit, so lead
            // becomes 0.
            if (c != '0' || !number.zero) {
                number.zero = false;
                ++integerDigits;
            }
        } else if (!(groups && digits && c == format.groupSeparator)) {
            // Separators are skipped wherever they follow a digit, so "1,2,,3" reads as 123, while
            // one before the first digit ends the scan here.
            break;
        }
    }
    // Lets ".5" through as "0.5"; `digits` stays false, so a lone "." is still refused below.
    if (!digits)
        number.plain += '0';
    number.lead = integerDigits - 1;
    if (i < text.size() && text[i] == format.decimalSeparator) {
        ++i;
        number.plain += '.';
        bool fraction = false;
        for (std::int64_t position = 1; i < text.size() && isDigit(text[i]); ++i, ++position) {
            fraction = digits = true;
            number.plain += text[i];
            if (number.zero && text[i] != '0') {
                number.zero = false;
                // In "0.004" the 4 stands at position 3, so lead is -3.
                number.lead = -position;
            }
        }
        if (!fraction)
            number.plain += '0';
    }
    if (!digits)
        return std::nullopt;
    // An "e" without digits after it is not an exponent, and then not part of the number.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j and moves i once a digit is found; "5e" therefore leaves i on the "e"
        // and fails the length check at the end.
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            number.plain += negativeExponent ? "e-" : "e";
            std::int64_t exponent = 0;
            for (; j < text.size() && isDigit(text[j]); ++j) {
                number.plain += text[j];
                // Stops accumulating once past the 32-bit maximum, so a very long exponent cannot
                // overflow the 64-bit sum; its digits still go into `plain`.
                if (exponent < std::numeric_limits<std::int32_t>::max())
                    exponent = exponent * 10 + (text[j] - '0');
            }
            number.lead += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return number;
}

template <class T>
std::optional<T> read(std::string_view text, const NumberFormat& format, bool groups) {
    const auto number = scan(text, format, groups);
    if (!number)
        return std::nullopt;
    T value{};
    const char* begin = number->plain.data();
    const char* end = begin + number->plain.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same code, so the sign of lead decides:
    // as a float, "1e60" gives nothing and "-1e-60" gives -0.
    if (ec == std::errc::result_out_of_range) {
        if (number->zero || number->lead >= 0)
            return std::nullopt;
        return number->negative ? -T(0) : T(0);
    }
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> readDecimal(std::string_view text, const NumberFormat& format) {
    return read<float>(text, format, true);
}

// With groups off, "1,5" is refused here, whereas readDecimal with the default format reads it as
// 15.
std::optional<double> readNumber(std::string_view text) {
    return read<double>(text, NumberFormat{}, false);
}

std::optional<int> readInteger(std::string_view text) {
    text = trimBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative))
        text.remove_prefix(1);
    // The sign has been removed by hand, since from_chars takes none for an unsigned type; a
    // second one, as in "+-5", is refused here.
    if (text.empty() || !isDigit(text.front()))
        return std::nullopt;
    // Read as a magnitude so that the most negative int is accepted too.
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // Negated in 64 bits, because the magnitude 2147483648 does not fit an int before its sign is
    // applied.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<int>(magnitude);
}

// The range is tested before the cast, as converting an out-of-range double to int is undefined.
// NaN gives 0, infinities give the int limits, and -2.9 gives -2.
int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace korvel
