#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_registration.h"

namespace korvel::server {

// One content record of a statistics document.
struct StatsContent {
    std::string contentId;
    bool played = false;
    bool paused = false;
    bool fullscreen = false;
    bool muted = false;
    std::optional<std::int64_t> seconds;  // none when "eventDuration" is not a duration
};

// A statistics document as received, with the values the report groups by.
struct StatsDocument {
    std::string sha256;
    std::string text;
    std::string applicationName;
    std::string applicationId;
    std::string markerId;
    std::string closedStatus;
    std::optional<std::int64_t> durationSeconds;  // none when "durationOnMarker" is not one
    // "markerFoundDate" as "YYYY-MM-DDTHH:MM:SSZ" (UTC); none when it is no date-time.
    std::optional<std::string> foundAt;
    std::string orientation;  // the marker's "orientation" as sent
    std::vector<StatsContent> contents;
};

// One scratch-game outcome handed out with a content description.
struct PlayRecord {
    std::optional<std::string> tokenHash;  // none for "erreur"
    std::string markerUid;
    std::string appName;
    std::string deviceId;
    std::string layerId;
    std::string outcome;  // "gagne", "perdu" or "erreur"
    std::string prizeId;
    bool drawEntry = false;  // a lost play that still takes part in the prize draw
    // The won prize's stock, as the game file gives it; none: unlimited.
    std::optional<std::int64_t> prizeStock;
};

struct RegistrationRecord {
    std::string markerUid;
    std::string appName;
    std::string deviceId;
    GameRegistration fields;
};

enum class RegistrationStatus { Registered, UnknownToken, AlreadyUsed, NotEligible };

struct RegistrationResult {
    RegistrationStatus status = RegistrationStatus::UnknownToken;
    std::string outcome;  // of the play the token belongs to
    std::string layerId;
};

struct ScreenshotRecord {
    std::string udid;
    std::string interfaceName;
    std::int64_t frameCount = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string png;
};

}  // namespace korvel::server
