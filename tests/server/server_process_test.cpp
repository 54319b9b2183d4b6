// The process as a whole: unknown routes, the request log, the command line and the report.
#include <regex>
#include <string>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

class ServerProcessTest : public SampleServerTest {};

struct RouteCase {
    std::string method;
    std::string target;
    long status;
};

// Unknown paths and wrong methods both give 404, so a known route called with another method looks
// like no route at all. Broken percent escapes give 400: "%zz" has no hex digits and "d%2" only
// one.
TEST_F(ServerProcessTest, RequestsOutsideTheClientsRoutesGetAClearJsonAnswer) {
    const RouteCase cases[] = {
        {"GET", "/", 404},
        {"GET", "/index.php", 404},
        {"GET", "/index.php?", 404},
        {"GET", "/index.php?/WSC/unknown/", 404},
        {"GET", "/other.php?/WSC/get_content/demo-image/korvel-demo/d/", 404},
        {"GET", "/index.php?/WSC/get_content/demo-image/korvel-demo/", 404},
        {"GET", "/index.php?/WSC/get_content/demo-image/korvel-demo/d/e/extra", 404},
        {"GET", "/index.php?/WSC/get_content//korvel-demo/d/", 404},
        {"GET", "/index.php?WSC/get_app_info/korvel-demo", 404},
        {"GET", "/index.php?WSC/send_json_stats", 404},
        {"GET", "/index.php?WSCV/send_content/u1/web/add_marker", 404},
        {"POST", "/index.php?/WSC/get_content/demo-image/korvel-demo/d/", 404},
        {"POST", "/index.php?WSCV/send_content/u1/web/other", 404},
        {"POST", "/media/logo.png", 404},
        {"PUT", "/index.php?WSC/send_json_stats", 404},
        {"DELETE", "/media/logo.png", 404},
        {"GET", "/index.php?/WSC/get_content/%zz/korvel-demo/d/", 400},
        {"GET", "/index.php?/WSC/get_content/demo-image/korvel-demo/d%2/", 400},
        {"GET", "/index.php?WSC/get_app_info/korvel%2-demo/", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // Each case gets its own client, so no connection carries over from the one before.
        HttpExchange exchange;
        const HttpAnswer answer =
            c.method == "GET"    ? exchange.getTarget(server_->baseUrl(), c.target)
            : c.method == "POST" ? exchange.postRaw(url(c.target), "text/plain", "x")
                                 : exchange.request(c.method, url(c.target));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains("error")) << answer.body;
    }
}

// Each request uses the form that the other kind writes: the content fetch goes without the slash,
// the app info with it.
TEST_F(ServerProcessTest, BothFormsOfTheScriptQueryAreAccepted) {
    // The content fetch writes "?/WSC/", every other request "?WSC/".
    EXPECT_EQ(http_.get(url("index.php?WSC/get_content/demo-image/korvel-demo/d/")).status, 200);
    EXPECT_EQ(http_.get(url("index.php?/WSC/get_app_info/korvel-demo/")).status, 200);
}

TEST_F(ServerProcessTest, EveryRequestIsLoggedOnOneLineWithoutTheCardHoldersEmail) {
    http_.get(url("index.php?WSC/get_app_info/korvel-demo/"));
    http_.get(url("media/nothing-here.png"));
    http_.get(url(contentTarget("demo-carte", "elodie.dupre@example.com")));
    http_.get(url(contentTarget("demo-carte")));
    // The log is read after the process has ended, so the last request's line is in the file.
    const std::string log = stopServer();
    // The pattern runs over line ends, so it also fixes the order and lets no other line come
    // between. A line holds the method, target, status, a number and the time with one decimal, as
    // in "200 512 1.3ms". The fourth request has no e-mail, so its target ends at the slash with
    // no [redacted].
    const std::regex line(
        R"(GET /index\.php\?WSC/get_app_info/korvel-demo/ 200 \d+ \d+\.\dms\n)"
        R"(GET /media/nothing-here\.png 404 \d+ \d+\.\dms\n)"
        R"(GET /index\.php\?/WSC/get_content/demo-carte/korvel-demo/device-0001/\[redacted\] 200 )"
        R"(\d+ \d+\.\dms\n)"
        R"(GET /index\.php\?/WSC/get_content/demo-carte/korvel-demo/device-0001/ 200 )");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    // The pattern covers one stretch of the log; this search covers all of it.
    EXPECT_EQ(log.find("elodie"), std::string::npos);
}

// The report reads either store.
class Report : public BackendServerTest {};

TEST_P(Report, ShowsWhatTheDatabaseHolds) {
    // The registration needs the token of a won play, so a content request comes first.
    const std::string token = http_.get(url(contentTarget("demo-jeu-gagne")))
                                  .json()["data"]["layouts"][0]["content"]["game"]["token"];
    // The fields follow the e-mail as name;value pairs, an empty value leaving two semicolons
    // together ("societe;;"). The last pair, Ville;Brest, comes back as extra_value. %C3%89 and
    // %C3%AF are É and ï in UTF-8.
    http_.get(
        url("index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-0001/"
            "game_add_mail/" +
            token +
            "/elo%C3%AFse%40example.fr/nom;Dupr%C3%A9;prenom;%C3%89lo%C3%AFse;societe;;"
            "telephone;0600;datenaissance;1-2-2000;ok_optin;1;Ville;Brest"));
    // A second play, which ends in an error, gives the report another row under plays.
    http_.get(url(contentTarget("demo-jeu-erreur")));
    // "2m5" is 2 * 60 + 5 = 125 seconds and "0m40" is 40, the totals expected below.
    http_.postForm(url("index.php?WSC/send_json_stats"),
                   statsForm(R"({"applicationName":"korvel-demo","marker":{"marker_ID":"108",)"
                             R"("markerClosedStatus":"30","durationOnMarker":"2m5","contents":[ )"
                             R"({"id":"1008","isPlayed":1,"eventDuration":"0m40"} ]}})"));
    http_.postForm(url("index.php?WSCV/send_content/u1/web/add_marker"),
                   {FormField{"frameCount", "77", std::nullopt, ""},
                    FormField{"file", readFile(sampleContent() / "media" / "logo.png"),
                              "screenShot.png", "image/png"}});

    // The server is still running, so the report reads a database that is in use.
    const CommandResult json = runServerCommand({"report", "--db", dbFile_.string(), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto report = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(report["markers"][0]["marker_id"], "108");
    EXPECT_EQ(report["markers"][0]["closed_visits"], 1);
    EXPECT_EQ(report["markers"][0]["total_seconds"], 125);
    EXPECT_EQ(report["contents"][0]["content_id"], "1008");
    EXPECT_EQ(report["contents"][0]["total_seconds"], 40);
    // ASSERT, because the lines below index both rows. The error play was made second but is
    // expected first.
    ASSERT_EQ(report["plays"].size(), 2u);
    EXPECT_EQ(report["plays"][0]["marker_uid"], "demo-jeu-erreur");
    EXPECT_EQ(report["plays"][0]["errors"], 1);
    EXPECT_EQ(report["plays"][1]["won"], 1);
    EXPECT_EQ(report["plays"][1]["registered"], 1);
    EXPECT_EQ(report["registrations"][0]["prenom"], "Éloïse");
    EXPECT_EQ(report["registrations"][0]["extra_value"], "Brest");
    EXPECT_EQ(report["screenshots"][0]["frame_count"], 77);
    EXPECT_EQ(report["screenshots"][0]["width"], 256);

    const CommandResult table = runServerCommand({"report", "--db", dbFile_.string()});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The number in brackets is the count of rows in that section.
    for (const char* heading : {"Statistics by marker (1)", "Statistics by content (1)",
                                "Game plays (2)", "Registrations (1)", "Screenshots (1)"}) {
        EXPECT_NE(table.out.find(heading), std::string::npos) << heading << "\n" << table.out;
    }
    EXPECT_NE(table.out.find("Éloïse"), std::string::npos);
    // The table writes the 125 seconds as minutes and seconds.
    EXPECT_NE(table.out.find("2m5s"), std::string::npos);
}

// Runs the case once per store, with names ending in /Sqlite and /Postgres.
INSTANTIATE_TEST_SUITE_P(Store, Report, ::testing::ValuesIn(kBackends), backendName);

struct CommandCase {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// Exit code 2 stands for a mistake in the arguments themselves, 1 for a well-formed command that
// fails on what it names, such as a missing folder. Each message is looked for inside stderr, so
// the text around it may change.
TEST(ServerCommandLine, BadArgumentsExitWithAOneLineReason) {
    TempDir dir;
    const std::string content = sampleContent().string();
    const std::string db = (dir / "k.db").string();
    // 70000 is above 65535, the highest port. The database under "no/such" shows that missing
    // folders are not made for it, and absent.db that a report refuses a missing file instead of
    // starting an empty one.
    const CommandCase cases[] = {
        {{}, 2, "nothing to do"},
        {{"--content", content, "--db", db}, 2, "--content, --db and --listen are required"},
        {{"--content", content, "--db", db, "--listen", "localhost"},
         2,
         "--listen wants HOST:PORT"},
        {{"--content", content, "--db", db, "--listen", "127.0.0.1:70000"}, 2, "--listen wants"},
        {{"--content", content, "--db", db, "--listen", "127.0.0.1:0", "--tls-cert", "c.pem"},
         2,
         "--tls-cert and --tls-key go together"},
        {{"--content", content, "--db", db, "--listen", "127.0.0.1:0", "--base-url", "ftp://x"},
         2,
         "--base-url must start with http:// or https://"},
        {{"--bogus", "1"}, 2, "unknown option '--bogus'"},
        {{"--content", (dir / "missing").string(), "--db", db, "--listen", "127.0.0.1:0"},
         1,
         "is not a readable folder"},
        {{"--content", content, "--db", (dir / "no" / "such" / "k.db").string(), "--listen",
          "127.0.0.1:0"},
         1,
         "cannot open database"},
        {{"report"}, 2, "report: --db FILE is required"},
        {{"report", "--db", (dir / "absent.db").string()}, 1, "cannot open database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult result = runServerCommand(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(ServerCommandLine, AnAddressInUseIsReportedAndTheProcessEnds) {
    TempDir dir;
    // The first server takes a free port and stays alive until the test ends. The second gets its
    // own database, so the address is all they compete for.
    ServerProcess first(sampleContent(), dir / "a.db");
    const CommandResult second =
        runServerCommand({"--content", sampleContent().string(), "--db", (dir / "b.db").string(),
                          "--listen", "127.0.0.1:" + std::to_string(first.port())});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
              std::string::npos)
        << second.err;
}

TEST(ServerCommandLine, SigtermStopsTheServerCleanly) {
    TempDir dir;
    ServerProcess server(sampleContent(), dir / "a.db");
    // 0 means that the server handled SIGTERM and exited by itself: death by the signal, or a kill
    // after the time limit, would come back as -1.
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace korvel::server::testing
