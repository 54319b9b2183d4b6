// Two korvel-server processes on one PostgreSQL database serving one client population, as
// behind a load balancer: every distinct statistics document is stored once and every game
// token is used once, whichever process each request reaches.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database_probe.h"
#include "http_exchange.h"
#include "load_generator.h"
#include "postgres_cluster.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

class TwoServersOnPostgres : public ::testing::Test {
  protected:
    void SetUp() override {
        const SharedPostgres& shared = sharedPostgres();
        if (!shared.port)
            GTEST_SKIP() << "PostgreSQL cannot run here: " << shared.unavailable;
        database_ = std::make_unique<PostgresDatabase>();
        const std::filesystem::path folder = content();
        // The ServerProcess constructor returns once the address is printed, so "b" starts after
        // "a" is up. Each gets its own --data path; the database is shared.
        for (const char* name : {"a", "b"}) {
            servers_.push_back(std::make_unique<ServerProcess>(
                folder, database_->address(),
                std::vector<std::string>{"--data", (dir_ / name).string()}));
        }
    }

    // Called from SetUp() and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual std::filesystem::path content() { return sampleContent(); }

    // A won play handed out by the server, and its token.
    std::string winningToken(const ServerProcess& server) {
        HttpExchange exchange;
        const HttpAnswer answer = exchange.get(
            server.url("index.php?/WSC/get_content/demo-jeu-gagne/korvel-demo/device-0001/"));
        EXPECT_EQ(answer.status, 200);
        // A play without a token gives "", which the caller can check for.
        return answer.json()["data"]["layouts"][0]["content"]["game"].value("token", "");
    }

    static std::string registrationTarget(const std::string& token) {
        return "index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-0001/game_add_mail/" +
               token + "/a%40b.fr/nom;A;prenom;B;societe;;telephone;;datenaissance;--;ok_optin;1;;";
    }

    // Members are destroyed in reverse order, so the servers stop before their database and folder
    // go.
    TempDir dir_;
    std::unique_ptr<PostgresDatabase> database_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
};

TEST_F(TwoServersOnPostgres, FiftyClientsOnTwoServersStoreEachDocumentOnceAndUseEachTokenOnce) {
    // Tokens handed out by both servers before the load; during it, each is sent to both
    // servers at once, twice to each.
    std::vector<std::string> tokens;
    // Even turns ask the first server, odd ones the second: six tokens from each.
    for (int i = 0; i < 12; ++i)
        tokens.push_back(winningToken(*servers_[static_cast<std::size_t>(i % 2)]));
    // Checked before the threads start: a fatal failure returns, and destroying joinable threads
    // would end the process.
    ASSERT_EQ(std::count(tokens.begin(), tokens.end(), ""), 0);

    // 25 clients on each server make the fifty. Both loads use the same plan, and together they
    // must post just 40 different documents.
    const LoadPlan plan{
        .clients = 25, .requestsPerClient = 30, .statsEvery = 3, .distinctDocuments = 40};
    LoadResult results[2];
    std::vector<std::thread> threads;
    for (std::size_t s = 0; s < 2; ++s)
        threads.emplace_back([&, s] { results[s] = runMixedLoad(*servers_[s], plan); });
    // Four slots for each token: i / 4 picks the token and i % 2 the server, so token 0 goes out
    // in requests 0 to 3, to servers 0, 1, 0, 1. Each thread writes its own slot, so no lock is
    // needed.
    std::vector<std::string> statuts(tokens.size() * 4);
    for (std::size_t i = 0; i < statuts.size(); ++i) {
        threads.emplace_back([&, i] {
            HttpExchange exchange;
            const HttpAnswer answer =
                exchange.get(servers_[i % 2]->url(registrationTarget(tokens[i / 4])));
            // Any other status is kept as text, such as "HTTP 500", so it fails the counts below
            // and no JSON is read from it.
            statuts[i] = answer.status == 200 ? answer.json()["data"]["game"].value("statut", "")
                                              : "HTTP " + std::to_string(answer.status);
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> posted;
    for (const LoadResult& result : results) {
        EXPECT_EQ(result.answered, result.requests)
            << (result.failures.empty() ? "" : result.failures.front());
        posted.insert(result.documentsPosted.begin(), result.documentsPosted.end());
    }
    ASSERT_EQ(posted.size(), 40u);
    DatabaseProbe db(database_->address());
    const std::vector<std::string> stored = db.texts("SELECT document FROM stats_documents");
    // The row count is checked besides the sets, which would hide a document stored twice.
    EXPECT_EQ(stored.size(), 40u);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), posted);
    // 40 documents with 40 content rows: a repeated document must not add its contents again.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM stats_contents"), 40);

    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const auto first = statuts.begin() + static_cast<std::ptrdiff_t>(t * 4);
        // Of the four requests with one token, one must succeed and three be refused, whichever
        // server was first.
        EXPECT_EQ(std::count(first, first + 4, "ok"), 1) << "token " << t;
        EXPECT_EQ(std::count(first, first + 4, "erreur"), 3) << "token " << t;
    }
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM registrations"), 12);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM plays WHERE used = 1"), 12);
}

TEST_F(TwoServersOnPostgres, ASecondServerStartingOnTheDatabaseFindsItsSchemaUpToDate) {
    DatabaseProbe db(database_->address());
    // Three rows, not six: the second server added no versions of its own.
    EXPECT_EQ(db.texts("SELECT version FROM schema_version ORDER BY version"),
              (std::vector<std::string>{"1", "2", "3"}));
    // Both servers store into the same tables.
    for (std::size_t s = 0; s < 2; ++s) {
        // s picks both the server and the document, so two different documents go in, one through
        // each server, and two rows are expected.
        HttpExchange exchange;
        EXPECT_EQ(exchange
                      .postForm(servers_[s]->url("index.php?WSC/send_json_stats"),
                                statsForm(loadDocument(static_cast<int>(s))))
                      .status,
                  200);
    }
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM stats_documents"), 2);
}

// The sample content, but the always-winning game has only three prizes.
class ScarcePrizeOnPostgres : public TwoServersOnPostgres {
  protected:
    std::filesystem::path content() override {
        const std::filesystem::path folder = dir_ / "content";
        std::filesystem::create_directories(folder / "games");
        // Links save copying these. The games folder is a real one filled with copies, because
        // writing 1008.json through a link would change the sample content that other tests use.
        for (const char* shared : {"apps", "cardholders", "markers", "media", "targets"})
            std::filesystem::create_directory_symlink(sampleContent() / shared, folder / shared);
        for (const auto& game : std::filesystem::directory_iterator(sampleContent() / "games"))
            std::filesystem::copy_file(game.path(), folder / "games" / game.path().filename());
        // Written after the copies, since copy_file() throws when its target is already there.
        // With win_probability 1.0 chance plays no part, so a lost play means that the stock is
        // gone.
        writeFile(folder / "games" / "1008.json",
                  R"({"win_probability": 1.0, "prizes": [{"id": "cafe", "name": "Un café offert",)"
                  R"( "stock": 3}]})");
        return folder;
    }
};

TEST_F(ScarcePrizeOnPostgres, TheStockIsHandedOutOnceAcrossBothServers) {
    // Each server alone would hand out three: together they still hand out three.
    std::vector<std::string> statuts(16);
    std::vector<std::thread> players;
    // Eight players on each server; a stock counted per process would let 3 + 3 = 6 of them win.
    for (std::size_t i = 0; i < statuts.size(); ++i) {
        players.emplace_back([&, i] {
            HttpExchange exchange;
            const HttpAnswer answer = exchange.get(servers_[i % 2]->url(
                "index.php?/WSC/get_content/demo-jeu-gagne/korvel-demo/device-0001/"));
            statuts[i] = answer.json()["data"]["layouts"][0]["content"]["game"].value("statut", "");
        });
    }
    for (auto& player : players)
        player.join();
    EXPECT_EQ(std::count(statuts.begin(), statuts.end(), "gagne"), 3);
    // The other 16 - 3 = 13 get a proper losing answer, so every player is accounted for.
    EXPECT_EQ(std::count(statuts.begin(), statuts.end(), "perdu"), 13);
    DatabaseProbe db(database_->address());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM plays WHERE outcome = 'gagne'"), 3);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM plays WHERE outcome = 'perdu'"), 13);
    // The stored award counter must agree with the three winning plays, not run ahead of them.
    EXPECT_EQ(db.count("SELECT awarded FROM prize_awards WHERE layer_id = '1008'"), 3);
}

}  // namespace
}  // namespace korvel::server::testing
