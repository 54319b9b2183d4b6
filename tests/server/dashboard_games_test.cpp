// The games page: plays won, lost and in error per game layer, the prize stock left, and the
// registrations with their participants' data, escaped and only ever in a signed-in answer.
#include <map>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/percent_encoding.h"
#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

// Holds angle brackets and quotes, so the page check covers the escaping of both.
const std::string kScriptName = "<script>alert('nom')</script>";

class DashboardGames : public DashboardBackendTest {
  protected:
    // Starts the server itself and does not call DashboardTest::SetUp, because the server must run
    // on the changed copy of the content. The copy has to be complete before the process starts.
    void SetUp() override {
        // The sample games, the winning one with a stock of two prizes.
        const auto content = dir_ / "content";
        std::filesystem::create_directories(content);
        for (const char* folder : {"apps", "markers", "games"}) {
            std::filesystem::copy(sampleContent() / folder, content / folder,
                                  std::filesystem::copy_options::recursive);
        }
        ordered_json game = ordered_json::parse(readFile(content / "games" / "1008.json"));
        // Smaller than the three plays the test makes, so the stock runs out within it. The change
        // is made in the copy and leaves the sample content as it was.
        game["prizes"][0]["stock"] = 2;
        writeFile(content / "games" / "1008.json", game.dump());

        prepareDatabase();
        if (IsSkipped())
            return;
        tokenFile_ = dir_ / "dashboard-token";
        writeFile(tokenFile_, std::string(kToken) + "\n");
        std::vector<std::string> args = dashboardArgs();
        // The extra argument is given only when postgres_ is set; otherwise the server gets just
        // the dashboard arguments.
        if (postgres_)
            args.insert(args.end(), {"--data", (dir_ / "korvel.data").string()});
        server_ = std::make_unique<ServerProcess>(content, dbFile_, args);
    }

    // Fetching a marker's content is what plays its game, so each call adds one play to the layer.
    // A game without a token yields an empty string.
    std::string tokenOf(const std::string& marker) {
        const HttpAnswer answer = http_.get(url(contentTarget(marker)));
        EXPECT_EQ(answer.status, 200);
        return answer.json()["data"]["layouts"][0]["content"]["game"].value("token", "");
    }
    // Registers a participant for the play that token belongs to. The data travels in the URL path
    // as name;value pairs, so email and nom are percent-encoded to keep their characters from
    // splitting it. The other values are fixed and societe is left empty.
    void registerPlay(const std::string& marker, const std::string& token, const std::string& email,
                      const std::string& nom, const std::string& optin) {
        const HttpAnswer answer = http_.get(
            url("index.php?WSC/send_content/" + marker + "/korvel-demo/device-0001/game_add_mail/" +
                token + "/" + percentEncode(email) + "/nom;" + percentEncode(nom) +
                ";prenom;Anne;societe;;telephone;0600000000;datenaissance;1-2-1990;"
                "ok_optin;" +
                optin + ";;"));
        ASSERT_EQ(answer.status, 200);
        ASSERT_EQ(answer.json()["data"]["game"]["statut"], "ok") << answer.body;
    }
};

// Plays and registers through the client's routes, then compares the JSON API with fixed figures,
// the report with the API, and the page with both. The checks without a session and on the log
// come last.
TEST_P(DashboardGames, PlaysStockAndRegistrationsAreShownAsStored) {
    // Three plays of the winning game: two prizes, then the stock is empty and the play is lost.
    const std::string first = tokenOf("demo-jeu-gagne");
    // Called for the play alone; the tokens are dropped because only the first winning play gets
    // registered.
    tokenOf("demo-jeu-gagne");
    tokenOf("demo-jeu-gagne");
    const std::string lost = tokenOf("demo-jeu-perdu");
    tokenOf("demo-jeu-erreur");
    registerPlay("demo-jeu-gagne", first, "anne@example.fr", kScriptName, "1");
    registerPlay("demo-jeu-perdu", lost, "paul@example.fr", "Martin", "0");

    const std::string session = signIn();
    const ordered_json games =
        getSignedIn("dashboard/api/games?app=korvel-demo&tz=Europe/Paris", session).json();
    // Per layer id: plays, won, lost, errors, registered, in that order. The report loop below
    // builds its vectors the same way.
    std::map<std::string, std::vector<int>> layers;
    for (const auto& layer : games["layers"]) {
        layers[layer["layer_id"].get<std::string>()] = {
            layer["plays"].get<int>(), layer["won"].get<int>(), layer["lost"].get<int>(),
            layer["errors"].get<int>(), layer["registered"].get<int>()};
    }
    // Layer 1008 has 3 plays against a stock of 2, so 2 won and 1 lost, with 1 registration. In
    // 1009 the single play is lost and registered; in 1010 it is an error and nobody registers.
    EXPECT_EQ(layers, (std::map<std::string, std::vector<int>>{{"1008", {3, 2, 1, 0, 1}},
                                                               {"1009", {1, 0, 1, 0, 1}},
                                                               {"1010", {1, 0, 0, 1, 0}}}));
    // The report command reads the same database while the server is still running.
    const ordered_json report =
        ordered_json::parse(runServerCommand({"report", "--db", dbFile_.string(), "--json"}).out);
    for (const auto& play : report["plays"]) {
        // at throws when the report names a layer the API did not give, which fails the test. A
        // layer missing from the report would pass unnoticed, as the loop only goes through the
        // report's own entries.
        const auto& shown = layers.at(play["layer_id"].get<std::string>());
        EXPECT_EQ(shown, (std::vector<int>{play["plays"].get<int>(), play["won"].get<int>(),
                                           play["lost"].get<int>(), play["errors"].get<int>(),
                                           play["registered"].get<int>()}));
    }
    for (const auto& layer : games["layers"]) {
        // Only the layer whose stock SetUp changed has its prizes checked. Had it been absent, the
        // comparison of layers above would already have failed.
        if (layer["layer_id"] != "1008")
            continue;
        ASSERT_EQ(layer["prizes"].size(), 1u);
        EXPECT_EQ(layer["prizes"][0]["stock"], 2);
        EXPECT_EQ(layer["prizes"][0]["awarded"], 2);
        EXPECT_EQ(layer["prizes"][0]["left"], 0);
    }
    // Both registrations count, but only the first was sent with ok_optin 1.
    EXPECT_EQ(games["registrations"], 2);
    EXPECT_EQ(games["opt_ins"], 1);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(games["participants"].size(), 2u);
    EXPECT_EQ(games["participants"][0]["email"], "paul@example.fr") << "newest first";
    // The API gives the name raw, since JSON needs no HTML escaping; the page checks below expect
    // it escaped.
    EXPECT_EQ(games["participants"][1]["nom"], kScriptName);
    EXPECT_EQ(games["participants"][1]["ok_optin"], "1");

    const HttpAnswer page = getSignedIn("dashboard/games?app=korvel-demo", session);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<script"), std::string::npos) << "a participant's name is escaped";
    EXPECT_NE(page.body.find("&lt;script&gt;alert(&#39;nom&#39;)&lt;/script&gt;"),
              std::string::npos);
    EXPECT_NE(page.body.find("anne@example.fr"), std::string::npos);
    // The columns are stock, won and left, each both as data-value and as text. The row must match
    // character for character, so a change to the table's markup has to be repeated here.
    const std::regex prize(R"re(<tr class="prize"><td>Un café offert</td><td class="n" )re"
                           R"re(data-value="2">2</td><td class="n" data-value="2">2</td>)re"
                           R"re(<td class="n" data-value="0">0</td></tr>)re");
    EXPECT_TRUE(std::regex_search(page.body, prize)) << "stock 2, won 2, left 0";
    // [^>]* keeps the match inside one rect tag, so label and value must belong to the same bar.
    const std::regex bars(R"re(<rect class="bar"[^>]*data-label="1008 gagnées" data-value="2")re");
    EXPECT_TRUE(std::regex_search(page.body, bars));

    // Without the session neither the page nor the API shows a participant.
    for (const std::string route :
         {"dashboard/games?app=korvel-demo", "dashboard/api/games?app=korvel-demo"}) {
        const HttpAnswer refused = http_.get(url(route));
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.body.find("example.fr"), std::string::npos);
    }
    // Stopping the server hands back its log, so this has to follow the last request.
    const std::string log = stopServer();
    // The registrations carried these values in their URLs. "Martin" and "alert" are plain letters
    // that percent-encoding leaves alone, so they would show even if the log held undecoded
    // request lines.
    for (const std::string secret : {"anne@example.fr", "paul@example.fr", "Martin", "alert"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
}

INSTANTIATE_TEST_SUITE_P(Store, DashboardGames, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
