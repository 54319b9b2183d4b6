// The two stores of korvel-server, each fully durable (SQLite syncs its log, PostgreSQL flushes
// every commit), measured in the same run:
// - statistics upload throughput: 50 clients posting documents the database does not hold yet
//   to a korvel-server on PostgreSQL, against the same load on SQLite (the baseline);
//   postgres_vs_sqlite is the ratio of documents stored per second;
// - the dashboard's overview page of an application with 100,000 stored documents, over HTTP
//   with a session, against the same aggregation as one bare SQL query on a connection of its
//   own (the baseline); goal: page_vs_query at most 1.5 and the page under 200 ms.
// Each run checks that every distinct document was stored once, or reports an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
using Clock = std::chrono::steady_clock;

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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    double sqliteSeconds = 0, postgresSeconds = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        // Alternately, each on documents new to both databases.
        const LoadResult onFile = runMixedLoad(onSqlite, plan);
        const LoadResult onServer = runMixedLoad(onPostgres, plan);
        plan.firstDocument += plan.distinctDocuments;
        stored += plan.distinctDocuments;
        for (const LoadResult* result : {&onFile, &onServer}) {
            if (result->answered != result->requests) {
                state.SkipWithError(("unanswered uploads: " + result->failures.front()).c_str());
                return;
            }
        }
        if (sqliteProbe.count("SELECT COUNT(*) FROM stats_documents") != stored ||
            postgresProbe.count("SELECT COUNT(*) FROM stats_documents") != stored) {
            state.SkipWithError("a distinct statistics document was not stored exactly once");
            return;
        }
        sqliteSeconds += onFile.seconds;
        postgresSeconds += onServer.seconds;
    }
    const double sqliteRate = static_cast<double>(stored) / sqliteSeconds;
    const double postgresRate = static_cast<double>(stored) / postgresSeconds;
    state.counters["sqlite_docs_per_s"] = sqliteRate;
    state.counters["postgres_docs_per_s"] = postgresRate;
    state.counters["postgres_vs_sqlite"] = postgresRate / sqliteRate;
}
BENCHMARK(BM_StatsUploadPostgresAgainstSqlite)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

    double pageSeconds = 0, querySeconds = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto queried = Clock::now();
        groups = bare->run(kBareOverviewSql, {"korvel-demo"}).size();
        querySeconds += secondsSince(queried);
        const auto asked = Clock::now();
        const HttpAnswer answer = http.get(page, {"Cookie: " + session});
        pageSeconds += secondsSince(asked);
        if (answer.status != 200 || answer.body.find("<svg") == std::string::npos) {
            state.SkipWithError(("overview page: status " + std::to_string(answer.status)).c_str());
            return;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["page_ms"] = pageSeconds / runs * 1000;
    state.counters["query_ms"] = querySeconds / runs * 1000;
    state.counters["page_vs_query"] = pageSeconds / querySeconds;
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
    ->UseRealTime();
BENCHMARK(BM_OverviewPageAgainstBareQueryPostgres)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The server binary and the sample content of the build this benchmark belongs to.
    setenv("KORVEL_BUILD_DIR", KORVEL_BENCH_BUILD_DIR, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
