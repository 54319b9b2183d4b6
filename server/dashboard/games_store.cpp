/*
 * Collects the figures of one application's games from the plays and registrations tables and from
 * the game files. The period is settled first, since its UTC bounds feed the later queries; then
 * come the plays per layer, the prizes of each layer, the registration counts and the latest
 * participants. All queries run in one database_.read callback, so that the counts and lists
 * belong together. Problems with a game file cost only that layer's prizes, while a failed query
 * ends the whole call.
 */
#include "dashboard/games_store.h"

#include <map>

#include "core/content_folder.h"
#include "dashboard/local_period.h"

namespace korvel::server {
namespace {

using nlohmann::ordered_json;

// Both conditions take the same three values in the same order: application, start, end. The end
// is excluded, so a play at the first instant of the next day is not counted.
const char* const kPlays = "app_name = $1 AND created_at >= $2 AND created_at < $3";
// The r. prefix is needed because the participant query joins plays, which has columns of the same
// names.
const char* const kRegistrations = "r.app_name = $1 AND r.created_at >= $2 AND r.created_at < $3";

// A string as it is, a number as its JSON text, and an empty text for a missing key or any other
// type. An id written as 7 in the file thus becomes "7" and can match the stored prize_id.
std::string textOf(const ordered_json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end())
        return {};
    return it->is_string() ? it->get<std::string>() : it->is_number() ? it->dump() : "";
}

// The prizes a layer's game file lists, with what was won of each so far.
std::vector<PrizeStock> prizesOf(const ContentFolder& content, SqlSession& session,
                                 const std::string& layerId) {
    std::optional<ordered_json> game;
    try {
        game = content.game(layerId);
    } catch (const ContentError&) {
        // An unreadable game file is treated like one without prizes, so the play figures still
        // appear.
        game.reset();
    }
    std::vector<PrizeStock> prizes;
    if (!game || !game->is_object() || !game->contains("prizes") || !(*game)["prizes"].is_array()) {
        return prizes;
    }
    // No period and no marker here: a stock is used up by all wins of the layer since the start,
    // so limiting the count to the chosen days would show too much left.
    const SqlRows won = session.run(
        "SELECT prize_id, COUNT(*) FROM plays WHERE layer_id = $1 AND outcome = 'gagne'"
        " GROUP BY prize_id",
        {layerId});
    std::map<std::string, std::int64_t> awarded;
    for (std::size_t row = 0; row < won.size(); ++row)
        awarded[won.text(row, 0)] = won.integer(row, 1);
    for (const ordered_json& prize : (*game)["prizes"]) {
        if (!prize.is_object())
            continue;
        PrizeStock stock;
        stock.prizeId = textOf(prize, "id");
        stock.name = textOf(prize, "name");
        const auto it = prize.find("stock");
        // A missing, non-numeric or negative stock stays empty, which means unlimited. A fraction
        // is cut off, so 12.7 becomes 12; zero is a real stock with nothing to win.
        if (it != prize.end() && it->is_number() && it->get<double>() >= 0)
            stock.stock = static_cast<std::int64_t>(it->get<double>());
        // The file decides which prizes are listed: one never won gets 0, and wins of a prize no
        // longer in the file are left out.
        const auto given = awarded.find(stock.prizeId);
        stock.awarded = given == awarded.end() ? 0 : given->second;
        prizes.push_back(std::move(stock));
    }
    return prizes;
}

}  // namespace

GamesFigures GamesStore::games(const std::string& application, const std::optional<Period>& period,
                               const PublisherTimeZone& zone) {
    GamesFigures figures;
    database_.read([&](SqlSession& session) {
        // Starting from empty figures keeps a repeated run of the callback from appending to the
        // rows of an earlier one.
        figures = GamesFigures{};
        std::optional<std::string> latest;
        if (!period) {
            const SqlRows rows =
                session.run("SELECT MAX(created_at) FROM plays WHERE app_name = $1", {application});
            // MAX without GROUP BY gives one row even when no play matches, with NULL in it, so
            // the null check is what detects an application without plays.
            if (!rows.empty() && !rows.isNull(0, 0))
                latest = rows.text(0, 0);
        }
        const LocalPeriod local(zone, period, latest);
        // These values become $1, $2 and $3 of the statements below, so their order must match
        // kPlays and kRegistrations.
        const std::initializer_list<SqlValue> range = {application, local.utcFrom(), local.utcTo()};
        figures.application = application;
        figures.timeZone = zone.name();
        figures.period = local.days();

        const SqlRows plays = session.run(
            std::string(
                "SELECT marker_uid, layer_id, COUNT(*),"
                " COUNT(*) FILTER (WHERE outcome = 'gagne'),"
                " COUNT(*) FILTER (WHERE outcome = 'perdu'),"
                " COUNT(*) FILTER (WHERE outcome = 'erreur'), SUM(used) FROM plays WHERE ") +
                kPlays + " GROUP BY marker_uid, layer_id ORDER BY marker_uid, layer_id",
            range);
        for (std::size_t row = 0; row < plays.size(); ++row) {
            // The values fill LayerPlays by position, in the order of the SELECT. The counts share
            // one type, so swapping two columns would compile and show wrong figures.
            figures.layers.push_back({plays.text(row, 0),
                                      plays.text(row, 1),
                                      plays.integer(row, 2),
                                      plays.integer(row, 3),
                                      plays.integer(row, 4),
                                      plays.integer(row, 5),
                                      plays.integer(row, 6),
                                      {}});
        }
        for (LayerPlays& layer : figures.layers)
            layer.prizes = prizesOf(content_, session, layer.layerId);

        const SqlRows counts =
            session.run(std::string("SELECT COUNT(*), COUNT(*) FILTER (WHERE r.ok_optin = '1')"
                                    " FROM registrations r WHERE ") +
                            kRegistrations,
                        range);
        figures.registrations = counts.integer(0, 0);
        figures.optIns = counts.integer(0, 1);

        // The outcome is stored with the play, hence the join. The highest ids come first, so the
        // limit keeps the latest registrations.
        const SqlRows participants = session.run(
            std::string("SELECT r.created_at, r.marker_uid, p.outcome, r.email, r.nom, r.prenom,"
                        " r.societe, r.telephone, r.datenaissance, r.ok_optin FROM registrations r"
                        " JOIN plays p ON p.id = r.play_id WHERE ") +
                kRegistrations + " ORDER BY r.id DESC LIMIT " +
                std::to_string(GamesFigures::kMaxParticipants),
            range);
        for (std::size_t row = 0; row < participants.size(); ++row) {
            Participant p;
            p.receivedAt = participants.text(row, 0);
            p.markerUid = participants.text(row, 1);
            p.outcome = participants.text(row, 2);
            p.email = participants.text(row, 3);
            p.nom = participants.text(row, 4);
            p.prenom = participants.text(row, 5);
            p.societe = participants.text(row, 6);
            p.telephone = participants.text(row, 7);
            p.datenaissance = participants.text(row, 8);
            p.okOptin = participants.text(row, 9);
            figures.participants.push_back(std::move(p));
        }
    });
    return figures;
}

}  // namespace korvel::server
