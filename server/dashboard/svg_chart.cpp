/*
 * Draws the dashboard's charts by joining SVG text, in the units of a fixed-width viewBox that the
 * browser scales. Both kinds of chart first find the highest value, then size each bar as its
 * share of it. The time on marker chart is the horizontal one, fed with a fixed set of labels.
 * Labels and descriptions are escaped here, so callers pass plain text.
 */
#include "dashboard/svg_chart.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "dashboard/html_text.h"
#include "dashboard/page_frame.h"

namespace korvel::server {
namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string open(const char* kind, int width, int height, std::string_view description) {
    return "<svg class=\"" + std::string(kind) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\" role=\"img\" aria-label=\"" + htmlEscape(description) +
           "\">";
}

}  // namespace

std::string SvgChart::days(const std::vector<DayOpens>& days, std::string_view description) {
    constexpr int kWidth = 720, kHeight = 250, kLeft = 40, kBottom = 32, kTop = 12;
    // Starting from 1 rather than 0 avoids a division by zero: with no opens at all the bars have
    // no height and the scale reads 1.
    std::int64_t highest = 1;
    for (const DayOpens& day : days)
        highest = std::max(highest, day.opens);
    // The width right of the scale is shared equally: 10 days get (720 - 40) / 10 = 68 units each.
    // The empty case is set apart because it would divide by zero.
    const double slot = days.empty() ? 0.0 : double(kWidth - kLeft) / double(days.size());
    const double plot = kHeight - kBottom - kTop;
    std::string svg = open("chart", kWidth, kHeight, description);
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kHeight - kBottom) +
           "\" x2=\"" + std::to_string(kWidth) + "\" y2=\"" + std::to_string(kHeight - kBottom) +
           "\" stroke=\"#6b7280\"/>";
    svg += "<text x=\"0\" y=\"" + std::to_string(kTop + 10) + "\">" + std::to_string(highest) +
           "</text><text x=\"0\" y=\"" + std::to_string(kHeight - kBottom) + "\">0</text>";
    for (std::size_t i = 0; i < days.size(); ++i) {
        // The plot is 250 - 32 - 12 = 206 units high, so a day with half the highest count gets a
        // bar of 103. SVG's y grows downwards, so its top is at 218 - 103 = 115 and its foot on
        // the axis.
        const double height = plot * double(days[i].opens) / double(highest);
        // The bar takes 80 % of its slot and leaves 10 % free on each side: in a slot of 68 it
        // starts 6.8 in and is 54.4 wide.
        const double x = kLeft + slot * double(i) + slot * 0.1;
        svg += "<rect class=\"bar\" x=\"" + number(x) + "\" y=\"" +
               number(kHeight - kBottom - height) + "\" width=\"" + number(slot * 0.8) +
               "\" height=\"" + number(height) + "\" data-day=\"" + isoDay(days[i].day) +
               "\" data-opens=\"" + std::to_string(days[i].opens) + "\"><title>" +
               PageFrame::frenchDay(days[i].day) + " : " + std::to_string(days[i].opens) +
               "</title></rect>";
    }
    // front() and back() need at least one day. Just the two ends are dated, the last one anchored
    // at its end so that it stays inside the right edge.
    if (!days.empty()) {
        svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kHeight - 6) +
               "\">" + PageFrame::frenchDay(days.front().day) + "</text><text x=\"" +
               std::to_string(kWidth) + "\" y=\"" + std::to_string(kHeight - 6) +
               "\" text-anchor=\"end\">" + PageFrame::frenchDay(days.back().day) + "</text>";
    }
    return svg + "</svg>";
}

std::string SvgChart::bars(const std::vector<Bar>& bars, std::string_view description) {
    constexpr int kWidth = 400, kRow = 30, kLabel = 170, kValue = 40;
    // At least one row high, so that an empty list does not give a viewBox of no height.
    const int height = std::max<int>(kRow, static_cast<int>(bars.size()) * kRow);
    std::int64_t highest = 1;
    for (const Bar& bar : bars)
        highest = std::max(highest, bar.value);
    std::string svg = open("chart bars", kWidth, height, description);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int y = static_cast<int>(i) * kRow;
        // Bars share the 400 - 170 - 40 = 190 units between label and figure: 5 against a highest
        // of 10 gives 95. A negative value draws as 0, since a rect's width cannot be negative,
        // but its figure is still written as it is.
        const double width = double(kWidth - kLabel - kValue) *
                             double(std::max<std::int64_t>(bars[i].value, 0)) / double(highest);
        const std::string label = htmlEscape(bars[i].label);
        svg += "<text x=\"0\" y=\"" + std::to_string(y + 20) + "\">" + label + "</text>";
        svg += "<rect class=\"bar\" x=\"" + std::to_string(kLabel) + "\" y=\"" +
               std::to_string(y + 4) + "\" width=\"" + number(width) + "\" height=\"" +
               std::to_string(kRow - 8) + "\" data-label=\"" + label + "\" data-value=\"" +
               std::to_string(bars[i].value) + "\"><title>" + label + " : " +
               std::to_string(bars[i].value) + "</title></rect>";
        // The figure follows the bar's end by 6 units; the longest bar ends at 360, which leaves
        // it the last 34.
        svg += "<text x=\"" + number(kLabel + width + 6) + "\" y=\"" + std::to_string(y + 20) +
               "\">" + std::to_string(bars[i].value) + "</text>";
    }
    return svg + "</svg>";
}

std::string SvgChart::timeOnMarker(const TimeOnMarker& figures) {
    static const char* const kLabels[] = {"moins de 10 s", "10 à 30 s",  "30 s à 1 min",
                                          "1 à 3 min",     "3 à 10 min", "10 min et plus"};
    // The labels are paired with the counts by index, so a range added or removed must change
    // both. This catches a difference in number, not in order or in bounds.
    static_assert(std::size(kLabels) == std::tuple_size_v<decltype(figures.visits)>);
    std::vector<Bar> rows;
    for (std::size_t i = 0; i < figures.visits.size(); ++i)
        rows.push_back({kLabels[i], figures.visits[i]});
    rows.push_back({"durée illisible", figures.unreadable});
    return bars(rows, "Visites par temps passé sur le marqueur");
}

}  // namespace korvel::server
