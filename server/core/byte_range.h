#pragma once

#include <cstdint>
#include <string_view>

namespace korvel::server {

// What to send for a Range header against a file of a given size.
struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;  // for Partial: inclusive bounds within the file
    std::uint64_t last = 0;
};

// One "bytes=FIRST-LAST", "bytes=FIRST-" or "bytes=-SUFFIX" range, clamped to the file. An
// absent header, another unit or a list of ranges gives the whole file (a server may ignore
// Range); a range that starts past the end, or an empty suffix, is unsatisfiable.
ByteRange parseByteRange(std::string_view header, std::uint64_t size);

}  // namespace korvel::server
