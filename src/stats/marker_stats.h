#pragma once

#include <string>
#include <vector>

#include "platform/utc_clock.h"
#include "stats/content_stats.h"
#include "stats/stats_json.h"
#include "stats/stats_text.h"

namespace korvel {

// The record of the open marker: when it was found and closed, how, and its content records.
class MarkerStats {
  public:
    static constexpr const char* kStatusOpen = "31";
    static constexpr const char* kStatusClosed = "30";
    static constexpr const char* kStatusQuit = "32";

    // Computes the time on the marker and sets member "marker" of `parent` to the marker object
    // with its content array.
    void GetMarkerStats(StatsJson& parent);

    // The first content record with that id, or null.
    ContentStats* content(const std::string& idContent);
    // Sets markerClosedDate and remakes its date node.
    void setClosedDate(UtcTime date);
    bool isOpen() const { return markerFoundDate != kZeroDateTime; }

    std::string marker_ID;
    UtcTime markerClosedDate = kZeroDateTime;
    UtcTime markerFoundDate = kZeroDateTime;
    StatsJson markerFoundDateNode = statsDateNode(kZeroDateTime);
    StatsJson markerClosedDateNode = statsDateNode(kZeroDateTime);
    double durationOnMarker = 0.0;
    std::string markerClosedStatus = kStatusOpen;
    std::string orientation;
    UtcTime lostFocusAt = kZeroDateTime;
    UtcTime getFocusBackAt = kZeroDateTime;
    double lostFocusDuration = 0.0;
    std::vector<ContentStats> contents;
};

}  // namespace korvel
