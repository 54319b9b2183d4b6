#include "stats/marker_stats.h"

#include <utility>

namespace korvel {

void MarkerStats::GetMarkerStats(StatsJson& parent) {
    StatsJson marker = StatsJson::object();
    marker.reserve(7);
    marker.set("marker_ID", marker_ID);
    marker.set("markerFoundDate", markerFoundDateNode);
    marker.set("markerClosedDate", markerClosedDateNode);
    marker.set("markerClosedStatus", markerClosedStatus);
    marker.set("orientation", orientation);
    durationOnMarker = secondsBetween(markerFoundDate, markerClosedDate);
    // Only a focus loss that has ended is left out: while the focus is still away, the return
    // date belongs to an earlier loss (or is the zero date) and would add time instead.
    if (getFocusBackAt >= lostFocusAt)
        durationOnMarker -= secondsBetween(lostFocusAt, getFocusBackAt);
    marker.set("durationOnMarker", statsDurationText(durationOnMarker));
    StatsJson list = StatsJson::array();
    list.reserve(contents.size());
    for (ContentStats& content : contents) {
        StatsJson node = StatsJson::object();
        content.GetContentStats(node, markerClosedDate, lostFocusDuration);
        list.add(std::move(node));
    }
    marker.set("contents", std::move(list));
    parent.set("marker", std::move(marker));
    lostFocusDuration = 0.0;
}

ContentStats* MarkerStats::content(const std::string& idContent) {
    for (ContentStats& c : contents) {
        if (c.id == idContent)
            return &c;
    }
    return nullptr;
}

void MarkerStats::setClosedDate(UtcTime date) {
    markerClosedDate = date;
    markerClosedDateNode = statsDateNode(date);
}

}  // namespace korvel
