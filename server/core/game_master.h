#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/content_folder.h"
#include "core/database.h"

namespace korvel::server {

// Who is asking for a description; recorded with each play.
struct PlayContext {
    std::string markerUid;
    std::string appName;
    std::string deviceId;
};

// Decides the scratch-game outcomes. A "Jeu" layer of a stored description is a template; for
// each content request every such layer gets "statut" ("gagne", "perdu" or "erreur"), and for
// a playable outcome a one-time "token" (kept only as its SHA-256), from the game file
// games/{layer content id}.json: "win_probability", "prizes" (with optional "stock"), "active".
// With a seed the sequence of outcomes is reproducible; tokens are always random.
class GameMaster {
  public:
    GameMaster(const ContentFolder& content, Database& database, std::optional<std::uint64_t> seed);

    // Fills every "Jeu" layer of the description and records the plays.
    void playAll(nlohmann::ordered_json& description, const PlayContext& context);

    // The text the participant sees once registered for a play of that layer and outcome.
    std::string registrationMessage(const std::string& layerId, const std::string& outcome) const;

  private:
    void play(nlohmann::ordered_json& content, const PlayContext& context);
    // Fills the outcome into game and record; config is the layer's game file, if any.
    void decide(const nlohmann::ordered_json* config, nlohmann::ordered_json& game,
                PlayRecord& record);
    // Turns the play into a lost one (the prize ran out in another server process meanwhile).
    void loseInstead(nlohmann::ordered_json& game, PlayRecord& record);
    // Prizes handed out so far for a layer, by prize id: read from the database once, then
    // counted here as they are decided. A play whose storing fails keeps its count, so a
    // failure can leave a prize unawarded. The database has the last word on the stock, which
    // server processes sharing it award from together.
    const std::map<std::string, std::int64_t>& prizesAwarded(const std::string& layerId);
    double nextUnit();

    const ContentFolder& content_;
    Database& database_;
    std::mutex mutex_;  // the random sequence and the prize counts
    std::mt19937_64 random_;
    std::map<std::string, std::map<std::string, std::int64_t>> awarded_;
};

}  // namespace korvel::server
