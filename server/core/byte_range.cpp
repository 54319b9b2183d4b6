/*
 * Turns a Range header into Whole, Partial or Unsatisfiable by taking off the unit, splitting at
 * the dash and reading the numbers. Syntax it does not accept falls back to Whole, so
 * Unsatisfiable is left for well-formed ranges that select no byte.
 */
#include "core/byte_range.h"

#include <charconv>
#include <limits>
#include <optional>

#include "core/text_pieces.h"

namespace korvel::server {
namespace {

// Digits only; a number too large for 64 bits is past any file and reads as the largest one.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars consumes all the digits even when the value overflows, so this test rejects stray
    // characters while a huge number still reaches the range check below.
    if (text.empty() || end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    if (error != std::errc())
        return std::nullopt;
    return value;
}

}  // namespace

ByteRange parseByteRange(std::string_view header, std::uint64_t size) {
    ByteRange whole;
    header = trimBlanks(header);
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit))
        return whole;
    const std::string_view rangeSet = trimBlanks(header.substr(kUnit.size()));
    if (rangeSet.find(',') != std::string_view::npos)
        return whole;
    const std::size_t dash = rangeSet.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view from = trimBlanks(rangeSet.substr(0, dash));
    const std::string_view to = trimBlanks(rangeSet.substr(dash + 1));

    ByteRange range{ByteRange::Kind::Partial, 0, 0};
    if (from.empty()) {
        const auto suffix = number(to);
        if (!suffix)
            return whole;
        if (*suffix == 0 || size == 0)
            return ByteRange{ByteRange::Kind::Unsatisfiable, 0, 0};
        // For size 200, a suffix of 50 gives 150 to 199, and one of 500 gives 0 to 199, still as
        // Partial.
        range.first = *suffix >= size ? 0 : size - *suffix;
        range.last = size - 1;
        return range;
    }
    const auto first = number(from);
    if (!first)
        return whole;
    // For an empty file size - 1 would wrap; the 0 used instead is never returned, because any
    // first is then >= size.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        const auto end = number(to);
        if (!end || *end < *first)
            return whole;  // syntactically invalid: ignored
        if (*end < last)
            last = *end;
    }
    if (*first >= size)
        return ByteRange{ByteRange::Kind::Unsatisfiable, 0, 0};
    range.first = *first;
    range.last = last;
    return range;
}

}  // namespace korvel::server
