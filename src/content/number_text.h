#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/number_format.h"

namespace korvel {

// Readers of numbers written as text. None depends on the process locale. Blanks (space, tab,
// line breaks) may surround the number; a sign may lead it.

// A decimal number: digits with `format`'s group separators after the first digit of the
// integer part (skipped), an optional decimal separator and fraction, an optional exponent.
// Nothing when unreadable or beyond the range of float; a value too small for float reads as 0.
std::optional<float> readDecimal(std::string_view text, const NumberFormat& format);

// A number in the same form with "." and no group separators. Nothing when unreadable or beyond
// the range of double; a value too small for double reads as 0.
std::optional<double> readNumber(std::string_view text);

// A base-10 integer that fits in 32 bits, nothing else.
std::optional<int> readInteger(std::string_view text);

// `value` truncated towards zero, held to the int range.
int truncateToInt(double value);

}  // namespace korvel
