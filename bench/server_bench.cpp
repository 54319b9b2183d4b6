// Throughput of korvel-server under the client's mixed load: 64 concurrent clients, 10,048
// requests in all over loopback, content descriptions fetched and statistics documents posted
// (shared documents, so uploads of the same text race each other). The baseline is the same run of
// GETs of one static media file on the same server, in the same process; the ratio
// mixed_vs_static is the figure to watch (goal: at least 0.5), with the p99 latency of both at
// 64 connections. Every request must be answered and every distinct
// document stored exactly once, or the run is reported as an error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "server/database_probe.h"
#include "server/load_generator.h"
#include "server/server_harness.h"

namespace {

using namespace korvel::server::testing;

constexpr LoadPlan kPlan{
    .clients = 64, .requestsPerClient = 157, .statsEvery = 3, .distinctDocuments = 40};
constexpr const char* kStaticTarget = "media/thumbs/video.png";

void BM_MixedLoadAgainstStaticBaseline(benchmark::State& state) {
    TempDir dir;
    ServerProcess server(sampleContent(), dir / "bench.db", {"--seed", "1"});
    double mixedSeconds = 0;
    double staticSeconds = 0;
    std::int64_t mixedRequests = 0;
    std::int64_t staticRequests = 0;
    LoadResult mixedAll;
    LoadResult staticAll;
    for (auto _ : state) {
        const LoadResult baseline = runStaticLoad(server, kPlan, kStaticTarget);
        const LoadResult mixed = runMixedLoad(server, kPlan);
        if (baseline.answered != baseline.requests || mixed.answered != mixed.requests) {
            const auto& failures = mixed.failures.empty() ? baseline.failures : mixed.failures;
            state.SkipWithError(
                ("unanswered requests: " + (failures.empty() ? std::string() : failures.front()))
                    .c_str());
            return;
        }
        DatabaseProbe db(dir / "bench.db");
        const auto stored = db.count("SELECT COUNT(*) FROM stats_documents");
        if (stored != static_cast<std::int64_t>(mixed.documentsPosted.size())) {
            state.SkipWithError("a distinct statistics document was not stored exactly once");
            return;
        }
        mixedSeconds += mixed.seconds;
        staticSeconds += baseline.seconds;
        mixedRequests += mixed.requests;
        staticRequests += baseline.requests;
        mixedAll.latenciesMs.insert(mixedAll.latenciesMs.end(), mixed.latenciesMs.begin(),
                                    mixed.latenciesMs.end());
        staticAll.latenciesMs.insert(staticAll.latenciesMs.end(), baseline.latenciesMs.begin(),
                                     baseline.latenciesMs.end());
    }
    const double mixedRate = mixedRequests / mixedSeconds;
    const double staticRate = staticRequests / staticSeconds;
    state.counters["mixed_req_per_s"] = mixedRate;
    state.counters["static_req_per_s"] = staticRate;
    state.counters["mixed_vs_static"] = mixedRate / staticRate;
    state.counters["mixed_p99_ms"] = mixedAll.percentileMs(0.99);
    state.counters["static_p99_ms"] = staticAll.percentileMs(0.99);
}
BENCHMARK(BM_MixedLoadAgainstStaticBaseline)
    ->Iterations(3)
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
