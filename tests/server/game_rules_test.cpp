// The game files of a content folder: prize stock, plays without a prize draw, layers without a
// game file, and a content file that is not JSON.
#include <string>

#include <gtest/gtest.h>

#include "http_exchange.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

// A description with one "Jeu" layer whose content id is layerId.
std::string gameMarker(const std::string& layerId, const std::string& tirage) {
    // In these nested braces a list made only of name and value pairs becomes an object, and other
    // lists become arrays. The extra braces around the single layout are therefore what makes
    // "layouts" an array of one; without them it would be an object.
    return ordered_json{{"type", "poster"},
                        {"id", "1"},
                        {"data",
                         {{"nb_layouts", 1},
                          {"layouts",
                           {{{"id", 1},
                             {"content",
                              {{"id", layerId},
                               {"type", {{"format", "Jeu"}}},
                               {"file", {{"source", "{base}/media/scratch.png"}}},
                               {"game", {{"perdu", {{"tirage", tirage}}}}}}}}}}}}}
        .dump();
}

// Each test gets its own content folder, database and server process, so a prize taken in one test
// is still in stock in the next.
class GameRules : public ::testing::Test {
  protected:
    // The layer id ties a marker to its game file: layer 1 uses games/1.json, layer 2 uses
    // games/2.json, and layer 3 has none. Probabilities of 1 and 0 take chance out of the results.
    // The content is written before the server is started.
    void SetUp() override {
        writeFile(content_ / "apps" / "app.json", R"({"application_info":{}})");
        writeFile(content_ / "markers" / "stock.json", gameMarker("1", "oui"));
        writeFile(content_ / "games" / "1.json",
                  R"({"win_probability": 1, "prizes": [{"id": "lot", "name": "Le lot",
                      "stock": 1}]})");
        writeFile(content_ / "markers" / "no-draw.json", gameMarker("2", "non"));
        writeFile(content_ / "games" / "2.json", R"({"win_probability": 0})");
        writeFile(content_ / "markers" / "no-game-file.json", gameMarker("3", "oui"));
        writeFile(content_ / "markers" / "broken.json", R"({"type": "poster", "data": )");
        server_ = std::make_unique<ServerProcess>(content_.path(), db_ / "korvel.db");
    }

    // Every call is a new play that can use up stock. The status is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value; a body that is not JSON then makes
    // the indexing throw, which also fails the test.
    ordered_json play(const std::string& marker) {
        const HttpAnswer answer =
            http_.get(server_->url("index.php?/WSC/get_content/" + marker + "/app/d/"));
        EXPECT_EQ(answer.status, 200);
        return answer.json()["data"]["layouts"][0]["content"]["game"];
    }

    // The form is a run of name;value pairs, and the two empty items at its end are the name and
    // value of the extra field.
    ordered_json registration(const std::string& marker, const std::string& token) {
        return http_
            .get(server_->url("index.php?WSC/send_content/" + marker + "/app/d/game_add_mail/" +
                              token +
                              "/a%40b.fr/nom;A;prenom;B;societe;;telephone;1;datenaissance;1-1-"
                              "2000;ok_optin;1;;"))
            .json()["data"]["game"];
    }

    // Members are destroyed in reverse order, so the client's connection closes before the server
    // goes, and the server goes before the two folders it works in.
    TempDir content_;
    TempDir db_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;
};

// With a stock of 1 and a win probability of 1, the first play takes the only prize. The second
// draw would win too, but with nothing left to give it is served as a loss.
TEST_F(GameRules, APrizeOutOfStockTurnsTheNextWinIntoALoss) {
    const ordered_json first = play("stock");
    EXPECT_EQ(first["statut"], "gagne");
    EXPECT_EQ(first["gagne"]["name"], "Le lot");
    const ordered_json second = play("stock");
    EXPECT_EQ(second["statut"], "perdu");
    EXPECT_FALSE(second.contains("gagne"));
    EXPECT_EQ(registration("stock", second["token"])["statut"], "ok");  // it takes the draw
}

// The probability of 0 makes the loss certain, and the marker's "non" for the draw is what closes
// the registration, although the play did hand out a token.
TEST_F(GameRules, ALostPlayWithoutPrizeDrawCannotRegister) {
    const ordered_json game = play("no-draw");
    ASSERT_EQ(game["statut"], "perdu");
    const ordered_json answer = registration("no-draw", game["token"]);
    EXPECT_EQ(answer["statut"], "erreur");
    EXPECT_EQ(answer["erreur"], "Ce jeu ne permet pas de participer au tirage au sort.");
}

TEST_F(GameRules, ALayerWithoutGameFileIsAnError) {
    const ordered_json game = play("no-game-file");
    EXPECT_EQ(game["statut"], "erreur");
    EXPECT_EQ(game["codeerreur"], 1);
    EXPECT_EQ(game["erreur"], "Ce jeu n'est pas disponible.");
    EXPECT_FALSE(game.contains("token"));
}

TEST_F(GameRules, ADescriptionThatIsNotJsonIs500AndTheServerGoesOn) {
    const HttpAnswer answer = http_.get(server_->url("index.php?/WSC/get_content/broken/app/d/"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_TRUE(answer.json().contains("error"));
    // Another marker is asked for on the same server, to show that the failure stayed within its
    // own request.
    EXPECT_EQ(play("no-draw")["statut"], "perdu");
    http_.disconnect();
    server_->stop();
    EXPECT_NE(server_->stderrText().find("broken.json is not valid JSON"), std::string::npos)
        << server_->stderrText();
}

}  // namespace
}  // namespace korvel::server::testing
