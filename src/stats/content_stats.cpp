#include "stats/content_stats.h"

#include <algorithm>
#include <utility>

namespace korvel {

ContentStats::ContentStats(std::string idContent, std::string type_,
                           std::string appearsOnMarkerDate_, int orientation_)
    : id(std::move(idContent)),
      type(std::move(type_)),
      appearsOnMarkerDate(std::move(appearsOnMarkerDate_)),
      orientation(orientation_) {}

void ContentStats::AddEvent(int code, UtcTime when) {
    switch (code) {
        case 1:
            contentReadingStart = when;
            isPlayed = 1;
            played = true;
            break;
        case 2:
            // Only a running stretch adds time: a second pause, or a pause without a play, would
            // otherwise count the same seconds again or the whole time since year 1.
            if (played)
                durationSpan += secondsBetween(contentReadingStart, when);
            played = false;
            isPaused = 1;
            break;
        case 3:
            isFullscreen = 1;
            break;
        case 6:
            isMuted = 1;
            break;
        case 20:
        case 21:
            orientation = code;
            break;
        default:
            break;
    }
}

void ContentStats::GetContentStats(StatsJson& nodeChildren, UtcTime markerClosed,
                                   double lostFocusDuration) {
    if (played && loadedFinishDate != kNeverLoaded) {
        // A focus loss longer than the stretch (play started after the focus came back) takes
        // the stretch to zero, never below.
        durationSpan +=
            std::max(0.0, secondsBetween(contentReadingStart, markerClosed) - lostFocusDuration);
        // The stretch goes on from the moment the document was taken, so that the frame between
        // that moment and this serialisation is counted once, in the next document.
        contentReadingStart = markerClosed;
    }
    duration = statsDurationText(durationSpan);
    nodeChildren.reserve(7);
    nodeChildren.set("id", id);
    nodeChildren.set("isPlayed", isPlayed);
    nodeChildren.set("isPaused", isPaused);
    nodeChildren.set("isMuted", isMuted);
    nodeChildren.set("isFullscreen", isFullscreen);
    nodeChildren.set("orientation", orientation);
    nodeChildren.set("eventDuration", duration);
}

}  // namespace korvel
