#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/overview.h"

namespace korvel::server {

// A prize of a game layer's file: how many its stock holds and how many were won so far.
struct PrizeStock {
    std::string prizeId;
    std::string name;
    std::optional<std::int64_t> stock;  // none: unlimited
    std::int64_t awarded = 0;
};

// The plays of one game layer over the period.
struct LayerPlays {
    std::string markerUid;
    std::string layerId;
    std::int64_t plays = 0;
    std::int64_t won = 0;
    std::int64_t lost = 0;
    std::int64_t errors = 0;
    std::int64_t registered = 0;
    std::vector<PrizeStock> prizes;  // in the order of the game file
};

// One registration as the participant gave it: shown only to a signed-in publisher.
struct Participant {
    std::string receivedAt;  // UTC text
    std::string markerUid;
    std::string outcome;
    std::string email;
    std::string nom;
    std::string prenom;
    std::string societe;
    std::string telephone;
    std::string datenaissance;
    std::string okOptin;  // "1" when the participant agreed
};

// The games page of one application over a period of the publisher's days.
struct GamesFigures {
    static constexpr std::size_t kMaxParticipants = 500;

    std::string application;
    std::string timeZone;
    Period period;
    std::vector<LayerPlays> layers;         // by marker, then layer
    std::int64_t registrations = 0;         // of the period
    std::int64_t optIns = 0;                // of those, the participants who agreed
    std::vector<Participant> participants;  // newest first, at most kMaxParticipants
};

}  // namespace korvel::server
