/*
 * Decides the outcome of game plays and writes it into the JSON description given by the caller.
 * Each game layout yields one play: its configuration is loaded, the draw is made under a mutex,
 * and the play is stored outside it. The random generator and the awarded counts are shared
 * between requests and used with the mutex held. The counts in memory filter out exhausted prizes,
 * but the database has the last word: when it refuses a win, answer and record become a loss and
 * are stored again.
 */
#include "core/game_master.h"

#include <algorithm>
#include <vector>

#include "core/digest.h"

namespace korvel::server {
namespace {

using nlohmann::ordered_json;

constexpr int kCodeNotConfigured = 1;
constexpr int kCodeClosed = 2;

// A missing key, a null or a node that is not an object gives an empty text. Other values that are
// not strings come back as JSON text, so an id written as 12 reads as "12".
std::string textOf(const ordered_json& node, const char* key) {
    if (!node.is_object())
        return {};
    const auto it = node.find(key);
    if (it == node.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A number written as a string is not converted; it gives the fallback.
double numberOf(const ordered_json& node, const char* key, double fallback) {
    if (!node.is_object())
        return fallback;
    const auto it = node.find(key);
    return it != node.end() && it->is_number() ? it->get<double>() : fallback;
}

void setError(ordered_json& game, int code, const std::string& message) {
    game["statut"] = "erreur";
    game["codeerreur"] = code;
    game["erreur"] = message;
}

}  // namespace

// A given seed makes the sequence of draws repeatable; tokens come from randomToken and do not
// depend on it.
GameMaster::GameMaster(const ContentFolder& content, Database& database,
                       std::optional<std::uint64_t> seed)
    : content_(content), database_(database), random_(seed ? *seed : std::random_device{}()) {}

double GameMaster::nextUnit() {
    // 53 random bits into [0, 1): the same on every platform, unlike the standard distributions.
    return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

// Layouts without the expected shape are skipped, so one malformed entry does not stop the games
// after it.
void GameMaster::playAll(ordered_json& description, const PlayContext& context) {
    const auto data = description.find("data");
    if (data == description.end() || !data->is_object())
        return;
    const auto layouts = data->find("layouts");
    if (layouts == data->end() || !layouts->is_array())
        return;
    for (ordered_json& layout : *layouts) {
        if (!layout.is_object())
            continue;
        const auto content = layout.find("content");
        if (content == layout.end() || !content->is_object())
            continue;
        const auto type = content->find("type");
        if (type == content->end() || textOf(*type, "format") != "Jeu")
            continue;
        play(*content, context);
    }
}

// The record starts as "erreur" without a token, and decide() changes it only if the game is
// configured and open. A content without a game object gets an empty one to hold the answer.
void GameMaster::play(ordered_json& content, const PlayContext& context) {
    ordered_json& game = content["game"];
    if (!game.is_object())
        game = ordered_json::object();
    PlayRecord record{std::nullopt,
                      context.markerUid,
                      context.appName,
                      context.deviceId,
                      textOf(content, "id"),
                      "erreur",
                      "",
                      false,
                      std::nullopt};

    std::optional<ordered_json> config;
    try {
        config = content_.game(record.layerId);
    } catch (const ContentError&) {
        // An unreadable configuration is treated like an absent one: the client gets the "not
        // configured" error and the play is still recorded.
        config.reset();
    }
    decide(config ? &*config : nullptr, game, record);
    // Outside the lock: concurrent plays share one commit. The token goes out only once its
    // play is stored.
    if (!database_.recordPlay(record)) {
        loseInstead(game, record);
        // The record now has neither a won outcome nor a stock, so this second call skips the
        // stock check.
        database_.recordPlay(record);
    }
}

void GameMaster::loseInstead(ordered_json& game, PlayRecord& record) {
    std::lock_guard lock(mutex_);
    // No more of that prize for this process either.
    std::int64_t& known = awarded_[record.layerId][record.prizeId];
    // Raises the count to the stock, so decide() stops offering the prize: with a stock of 5 and a
    // count of 4 here, the count becomes 5 and 5 < 5 fails.
    known = std::max(known, record.prizeStock.value_or(known));
    record.outcome = "perdu";
    record.prizeId.clear();
    record.prizeStock.reset();
    record.drawEntry = game.contains("perdu") && textOf(game["perdu"], "tirage") == "oui";
    // The token stays in the answer. It matches the hash in the record, so a loss that enters the
    // draw can still be registered.
    game.erase("gagne");
    game["statut"] = "perdu";
}

void GameMaster::decide(const ordered_json* config, ordered_json& game, PlayRecord& record) {
    std::lock_guard lock(mutex_);
    if (config == nullptr || !config->is_object()) {
        setError(game, kCodeNotConfigured, "Ce jeu n'est pas disponible.");
    } else if (const auto active = config->find("active");
               active != config->end() && active->is_boolean() && !active->get<bool>()) {
        const std::string message = textOf(*config, "closed_message");
        setError(game, static_cast<int>(numberOf(*config, "error_code", kCodeClosed)),
                 message.empty() ? "Ce jeu est terminé." : message);
    } else {
        // A win needs both the draw and a prize still in stock; otherwise the play is lost.
        const double probability = numberOf(*config, "win_probability", 0.0);
        // The draw is at least 0 and below 1, so a probability of 0 never wins and 1 always does.
        const bool drawWins = nextUnit() < probability;
        std::vector<const ordered_json*> available;
        if (drawWins && config->contains("prizes") && (*config)["prizes"].is_array()) {
            const auto& awarded = prizesAwarded(record.layerId);
            for (const ordered_json& prize : (*config)["prizes"]) {
                const std::string id = textOf(prize, "id");
                const auto given = awarded.find(id);
                // A missing or negative stock means unlimited. With a stock of 2, a prize is
                // available at 0 or 1 awarded and not at 2.
                const double stock = numberOf(prize, "stock", -1);
                if (stock < 0 || (given == awarded.end() ? 0 : given->second) < stock) {
                    available.push_back(&prize);
                }
            }
        }
        // The client receives the token itself, while the record holds only its hash. Losing plays
        // get one too, since they may enter the draw.
        const std::string token = randomToken();
        record.tokenHash = sha256Hex(token);
        if (!available.empty()) {
            // Available prizes are picked with equal weight, whatever their remaining stock.
            const ordered_json& prize = *available[random_() % available.size()];
            record.outcome = "gagne";
            record.prizeId = textOf(prize, "id");
            if (const double stock = numberOf(prize, "stock", -1); stock >= 0)
                record.prizeStock = static_cast<std::int64_t>(stock);
            // Counted before the play is stored, so another request deciding in the meantime sees
            // this prize as taken. prizesAwarded() has already loaded the layer at this point;
            // otherwise this would create an entry that hides the database's counts.
            ++awarded_[record.layerId][record.prizeId];
            game["statut"] = "gagne";
            game["token"] = token;
            game["gagne"] = ordered_json{{"id", record.prizeId},
                                         {"name", textOf(prize, "name")},
                                         {"reward_msg", textOf(prize, "reward_msg")},
                                         {"link_of_reward", textOf(prize, "link_of_reward")},
                                         {"source", textOf(prize, "source")},
                                         {"thumb", textOf(prize, "thumb")}};
        } else {
            record.outcome = "perdu";
            record.drawEntry = game.contains("perdu") && textOf(game["perdu"], "tirage") == "oui";
            game["statut"] = "perdu";
            game["token"] = token;
        }
    }
}

// Reads the database on the first use of a layer and answers from memory afterwards, so wins from
// other processes show up here only through loseInstead(). The caller must hold the mutex.
const std::map<std::string, std::int64_t>& GameMaster::prizesAwarded(const std::string& layerId) {
    auto known = awarded_.find(layerId);
    if (known == awarded_.end())
        known = awarded_.emplace(layerId, database_.prizesAwarded(layerId)).first;
    return known->second;
}

// Any outcome other than "gagne" gets the draw message. An absent configuration or an empty text
// falls back to the built-in sentence.
std::string GameMaster::registrationMessage(const std::string& layerId,
                                            const std::string& outcome) const {
    std::optional<ordered_json> config;
    try {
        config = content_.game(layerId);
    } catch (const ContentError&) {
        config.reset();
    }
    if (outcome == "gagne") {
        const std::string text = config ? textOf(*config, "message_gagne") : "";
        return text.empty() ? "Merci ! Votre participation est enregistrée." : text;
    }
    const std::string text = config ? textOf(*config, "message_tirage") : "";
    return text.empty() ? "Merci ! Vous participez au tirage au sort." : text;
}

}  // namespace korvel::server
