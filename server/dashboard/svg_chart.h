#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/overview.h"

namespace korvel::server {

// Charts drawn by the server as inline SVG: every bar a <rect class="bar"> carrying its figure in
// data attributes and a <title> for the reader.
class SvgChart {
  public:
    struct Bar {
        std::string label;  // plain text, escaped here
        std::int64_t value = 0;
    };

    // One vertical bar a day of the period, in order.
    static std::string days(const std::vector<DayOpens>& days, std::string_view description);
    // One horizontal bar per row, labelled on its left, with its value on its right.
    static std::string bars(const std::vector<Bar>& bars, std::string_view description);
    // The visits by time on the marker, one bar a range, the unreadable ones last.
    static std::string timeOnMarker(const TimeOnMarker& figures);
};

}  // namespace korvel::server
