#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::server {

struct MarkerStatsRow {
    std::string markerId;
    std::int64_t documents = 0;
    std::int64_t opens = 0;             // documents of closed visits (status "30" or "32")
    std::int64_t totalSeconds = 0;      // of the valid durations only
    std::int64_t invalidDurations = 0;  // documents whose duration is missing or unreadable
};

struct ContentStatsRow {
    std::string markerId;
    std::string contentId;
    std::int64_t played = 0;
    std::int64_t paused = 0;
    std::int64_t fullscreen = 0;
    std::int64_t muted = 0;
    std::int64_t totalSeconds = 0;      // of the valid durations only
    std::int64_t invalidDurations = 0;  // records whose duration is missing or unreadable
};

struct PlayRow {
    std::string markerUid;
    std::string layerId;
    std::int64_t plays = 0;
    std::int64_t won = 0;
    std::int64_t lost = 0;
    std::int64_t errors = 0;
    std::int64_t registered = 0;
};

struct RegistrationRow {
    std::string createdAt;
    std::string markerUid;
    std::string outcome;
    std::string email;
    std::string nom;
    std::string prenom;
    std::string societe;
    std::string telephone;
    std::string datenaissance;
    std::string okOptin;
    std::string extraName;
    std::string extraValue;
};

struct ScreenshotRow {
    std::int64_t id = 0;
    std::string createdAt;
    std::string udid;
    std::string interfaceName;
    std::int64_t frameCount = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;
};

// Everything the database holds, as the report shows it.
struct ReportData {
    std::vector<MarkerStatsRow> markers;
    std::vector<ContentStatsRow> contents;
    std::vector<PlayRow> plays;
    std::vector<RegistrationRow> registrations;
    std::vector<ScreenshotRow> screenshots;
};

}  // namespace korvel::server
