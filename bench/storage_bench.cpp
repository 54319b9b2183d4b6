// The two stores of korvel-server, each fully durable (SQLite syncs its log, PostgreSQL flushes
// every commit), measured in the same run:
// - statistics upload throughput: 50 clients posting documents the database does not hold yet
//   to a korvel-server on PostgreSQL, against the same load on SQLite (the baseline), in
//   documents stored per second;
// - the client's mixed load on each, in requests answered per second;
// - the dashboard's overview page of an application with 100,000 stored documents, over HTTP
//   with a session, against the same aggregation as one bare SQL query on a connection of its
//   own (the baseline); goal: a ratio of at most 1.5 and the page under 200 ms.
// Each run checks that every distinct document was stored once, or reports an error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "core/postgres_connection.h"
#include "core/sqlite_connection.h"
#include "server/database_probe.h"
#include "server/http_exchange.h"
#include "server/load_generator.h"
#include "server/postgres_cluster.h"
#include "server/server_harness.h"

namespace {

using namespace korvel::server;
using namespace korvel::server::testing;

constexpr int kUploadClients = 50;
constexpr int kUploadsPerClient = 40;
constexpr int kOverviewDocuments = 100'000;
constexpr const char* kToken = "bench-publisher-token";

// The cluster of this benchmark run, with the production durability settings.
PostgresCluster* cluster() {
    static std::unique_ptr<PostgresCluster> own;
    if (!own && !PostgresCluster::unavailable())
        own = std::make_unique<PostgresCluster>(PostgresCluster::Durability::Full);
    return own.get();
}

std::string createDatabase(const std::string& name) {
    const std::string base = "postgresql://korvel@127.0.0.1:" + std::to_string(cluster()->port());
    PostgresConnection admin(base + "/postgres");
    admin.run("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin.run("CREATE DATABASE " + name);
    return base + "/" + name;
}

void BM_StatsUploadPostgresAgainstSqlite(benchmark::State& state) {
    if (cluster() == nullptr) {
        state.SkipWithError(PostgresCluster::unavailable()->c_str());
        return;
    }
    TempDir dir;
    const std::filesystem::path sqliteFile = dir / "bench.db";
    const std::string postgres = createDatabase("korvel_upload_bench");
    ServerProcess onSqlite(sampleContent(), sqliteFile, {"--data", (dir / "a").string()});
    ServerProcess onPostgres(sampleContent(), postgres, {"--data", (dir / "b").string()});
    DatabaseProbe sqliteProbe(sqliteFile);
    DatabaseProbe postgresProbe(postgres);

    LoadPlan plan{.clients = kUploadClients,
                  .requestsPerClient = kUploadsPerClient,
                  .statsEvery = 1,
                  .distinctDocuments = kUploadClients * kUploadsPerClient,
                  .clientStride = kUploadsPerClient};
    std::int64_t stored = 0;
    std::string failure = "unanswered uploads";
    // Each case stores the same documents, new to its database.
    const auto upload = [&](const ServerProcess& server, DatabaseProbe& probe) {
        const LoadResult result = runMixedLoad(server, plan);
        if (result.answered != result.requests) {
            failure = "unanswered uploads: " + result.failures.front();
            return false;
        }
        if (probe.count("SELECT COUNT(*) FROM stats_documents") !=
            stored + plan.distinctDocuments) {
            failure = "a distinct statistics document was not stored exactly once";
            return false;
        }
        return true;
    };
    const bool done = korvel::bench::compareInTurns(
        state, {"sqlite", "postgres"}, [&] { return upload(onSqlite, sqliteProbe); },
        [&] {
            const bool ok = upload(onPostgres, postgresProbe);
            stored += plan.distinctDocuments;
            plan.firstDocument += plan.distinctDocuments;
            return ok;
        },
        "uploads failed");
    if (!done) {
        std::fprintf(stderr, "storage_bench: %s\n", failure.c_str());
        return;
    }
    const double perIteration = static_cast<double>(plan.distinctDocuments);
    state.counters["sqlite_docs_per_s"] = perIteration / (state.counters["sqlite_ms"] / 1e3);
    state.counters["postgres_docs_per_s"] = perIteration / (state.counters["postgres_ms"] / 1e3);
}
BENCHMARK(BM_StatsUploadPostgresAgainstSqlite)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The client's mixed load of the server benchmark (descriptions, game plays and shared
// statistics documents) on each store: the requests a second one server process answers.
void BM_MixedLoadPostgresAgainstSqlite(benchmark::State& state) {
    if (cluster() == nullptr) {
        state.SkipWithError(PostgresCluster::unavailable()->c_str());
        return;
    }
    TempDir dir;
    ServerProcess onSqlite(sampleContent(), dir / "bench.db",
                           {"--data", (dir / "a").string(), "--seed", "1"});
    ServerProcess onPostgres(sampleContent(), createDatabase("korvel_mixed_bench"),
                             {"--data", (dir / "b").string(), "--seed", "1"});
    const LoadPlan plan{
        .clients = 64, .requestsPerClient = 157, .statsEvery = 3, .distinctDocuments = 40};
    const auto load = [&](const ServerProcess& server) {
        const LoadResult result = runMixedLoad(server, plan);
        return result.answered == result.requests;
    };
    if (korvel::bench::compareInTurns(
            state, {"sqlite", "postgres"}, [&] { return load(onSqlite); },
            [&] { return load(onPostgres); }, "unanswered requests")) {
        const double requests = static_cast<double>(plan.clients * plan.requestsPerClient);
        state.counters["sqlite_req_per_s"] = requests / (state.counters["sqlite_ms"] / 1e3);
        state.counters["postgres_req_per_s"] = requests / (state.counters["postgres_ms"] / 1e3);
    }
}
BENCHMARK(BM_MixedLoadPostgresAgainstSqlite)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The documents of the overview: one application, 50 markers, visits over 120 days, one in ten
// still open (not counted), one in twenty without a readable duration.
void fillOverview(SqlSession& session) {
    session.run("BEGIN");
    for (int i = 0; i < kOverviewDocuments; ++i) {
        const std::string document = loadDocument(i);
        const std::string marker = "marker-" + std::to_string(i % 50);
        const int day = 1 + (i * 7919) % 120;
        char foundAt[24];
        std::snprintf(foundAt, sizeof foundAt, "2024-%02d-%02dT09:05:07Z", 3 + (day - 1) / 30,
                      1 + (day - 1) % 30);
        const std::string digest = "bench-" + std::to_string(i);
        session.run(
            "INSERT INTO stats_documents(sha256, received_at, application_name, application_id,"
            " marker_id, closed_status, duration_seconds, document, found_at, orientation)"
            " VALUES($1, '2024-06-30T12:00:00Z', 'korvel-demo', $2, $3, $4, $5, $6, $7, '21')",
            {digest, "device-" + std::to_string(i % 5000), marker, i % 10 == 9 ? "31" : "30",
             i % 20 == 7 ? SqlValue(nullptr) : SqlValue(std::int64_t{i % 600}), document,
             std::string_view(foundAt)});
    }
    session.run("COMMIT");
}

// The overview's aggregation written as one query: closed visits of the application by day
// and marker, with their readable durations.
constexpr const char* kBareOverviewSql =
    "SELECT SUBSTR(found_at, 1, 10) AS found_day, marker_id, COUNT(*),"
    " COALESCE(SUM(CASE WHEN duration_seconds BETWEEN -86399 AND 86399 THEN duration_seconds"
    " END), 0), COUNT(*) FILTER (WHERE duration_seconds BETWEEN -86399 AND 86399)"
    " FROM stats_documents WHERE application_name = $1 AND closed_status IN ('30', '32')"
    " GROUP BY found_day, marker_id";

void overviewAgainstBareQuery(benchmark::State& state, bool postgres) {
    if (postgres && cluster() == nullptr) {
        state.SkipWithError(PostgresCluster::unavailable()->c_str());
        return;
    }
    TempDir dir;
    const std::string location =
        postgres ? createDatabase("korvel_overview_bench") : (dir / "bench.db").string();
    writeFile(dir / "token", std::string(kToken) + "\n");
    ServerProcess server(
        sampleContent(), location,
        {"--data", (dir / "data").string(), "--dashboard-token-file", (dir / "token").string()});
    std::unique_ptr<SqlSession> bare;
    if (postgres) {
        bare = std::make_unique<PostgresConnection>(location);
    } else {
        bare = std::make_unique<SqliteConnection>(location, SqliteConnection::Access::ReadWrite);
    }
    fillOverview(*bare);
    if (postgres)
        bare->run("ANALYZE stats_documents");

    HttpExchange http;
    const HttpAnswer login =
        http.postRaw(server.url("dashboard/login"), "application/x-www-form-urlencoded",
                     std::string("token=") + kToken);
    const std::string cookie = login.header("set-cookie");
    const std::string session = cookie.substr(0, cookie.find(';'));
    const std::string page = server.url("dashboard/overview?app=korvel-demo");

    std::size_t groups = 0;
    const bool done = korvel::bench::compareInTurns(
        state, {"query", "page"},
        [&] { groups = bare->run(kBareOverviewSql, {"korvel-demo"}).size(); },
        [&] {
            const HttpAnswer answer = http.get(page, {"Cookie: " + session});
            return answer.status == 200 && answer.body.find("<svg") != std::string::npos;
        },
        "the overview page was not served");
    if (done)
        state.counters["groups"] = static_cast<double>(groups);
}

void BM_OverviewPageAgainstBareQuerySqlite(benchmark::State& state) {
    overviewAgainstBareQuery(state, false);
}
void BM_OverviewPageAgainstBareQueryPostgres(benchmark::State& state) {
    overviewAgainstBareQuery(state, true);
}
BENCHMARK(BM_OverviewPageAgainstBareQuerySqlite)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_OverviewPageAgainstBareQueryPostgres)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // The server binary and the sample content of the build this benchmark belongs to.
    setenv("KORVEL_BUILD_DIR", KORVEL_BENCH_BUILD_DIR, 0);
    using korvel::bench::Goal;
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Overview page of 100,000 documents vs its bare query, SQLite",
          .limit = 1.5,
          .benchmark = "BM_OverviewPageAgainstBareQuerySqlite"},
         {.label = "Overview page of 100,000 documents vs its bare query, PostgreSQL",
          .limit = 1.5,
          .benchmark = "BM_OverviewPageAgainstBareQueryPostgres"},
         {.label = "Overview page of 100,000 documents, milliseconds, SQLite",
          .limit = 200,
          .counter = "page_ms",
          .benchmark = "BM_OverviewPageAgainstBareQuerySqlite"},
         {.label = "Overview page of 100,000 documents, milliseconds, PostgreSQL",
          .limit = 200,
          .counter = "page_ms",
          .benchmark = "BM_OverviewPageAgainstBareQueryPostgres"}});
}
