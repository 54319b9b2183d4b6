#pragma once

#include <string>

#include "platform/utc_clock.h"
#include "stats/stats_json.h"
#include "stats/stats_text.h"

namespace korvel {

// What the user did with one content layer of the open marker, and how long it played.
class ContentStats {
  public:
    static constexpr const char* kNeverLoaded = "never load";

    // `orientation` is the screen's orientation code (20 or 21) when the layer was placed.
    ContentStats(std::string idContent, std::string type, std::string appearsOnMarkerDate,
                 int orientation);

    // Applies one content event code reported at `appearsOnMarkerDate`; unknown codes change
    // nothing.
    void AddEvent(int type, UtcTime appearsOnMarkerDate);
    // Brings the play time up to `markerClosed` and writes the record's members.
    void GetContentStats(StatsJson& nodeChildren, UtcTime markerClosed, double lostFocusDuration);

    std::string id;
    std::string type;
    std::string appearsOnMarkerDate;
    std::string loadedFinishDate = kNeverLoaded;
    int isPlayed = 0;
    int isPaused = 0;
    int isFullscreen = 0;
    int isMuted = 0;
    int orientation = 21;
    std::string duration;
    bool played = false;
    UtcTime contentReadingStart = kZeroDateTime;
    double durationSpan = 0.0;
};

}  // namespace korvel
