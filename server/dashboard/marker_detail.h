#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dashboard/overview.h"

namespace korvel::server {

// What the closed visits of a marker did with one of its contents, over the visits that
// placed it.
struct ContentFigures {
    std::string contentId;
    std::int64_t visits = 0;
    std::int64_t played = 0;
    std::int64_t paused = 0;
    std::int64_t fullscreen = 0;
    std::int64_t muted = 0;
    std::int64_t totalSeconds = 0;  // play time of the readable durations
    std::int64_t unreadable = 0;    // records whose play time could not be read
};

// Visits by the orientation the marker was closed in ("20" landscape, "21" portrait, or
// whatever else the client sent).
struct OrientationShare {
    std::string orientation;
    std::int64_t visits = 0;
};

// The marker page: one marker of one application over a period of the publisher's days,
// counted as the overview counts its visits.
struct MarkerDetail {
    std::string application;
    std::string markerId;
    std::string timeZone;
    Period period;
    std::vector<DayOpens> days;
    std::int64_t opens = 0;
    std::int64_t totalSeconds = 0;
    std::int64_t timedOpens = 0;
    std::int64_t undatedOpens = 0;
    TimeOnMarker timeOnMarker;
    std::vector<OrientationShare> orientations;  // by orientation text
    std::vector<ContentFigures> contents;        // by content id
};

}  // namespace korvel::server
