// Concurrent clients mixing content fetches with statistics uploads of shared documents: every
// request is answered and every distinct document is stored exactly once. The full-size run
// with its throughput figures is bench/server_bench.cpp.
#include <iostream>

#include "load_generator.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

class Load : public BackendServerTest {};

TEST_P(Load, EveryRequestIsAnsweredAndEveryDistinctDocumentIsStoredOnce) {
    const LoadPlan plan{
        .clients = 12, .requestsPerClient = 30, .statsEvery = 3, .distinctDocuments = 25};
    const LoadResult result = runMixedLoad(*server_, plan);

    EXPECT_EQ(result.answered, result.requests)
        << (result.failures.empty() ? "" : result.failures.front());
    ASSERT_EQ(result.documentsPosted.size(), 25u);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents"), 25);
    EXPECT_EQ(db().count("SELECT COUNT(DISTINCT document) FROM stats_documents"), 25);
    std::set<std::string> stored;
    for (const std::string& text : db().texts("SELECT document FROM stats_documents"))
        stored.insert(text);
    EXPECT_EQ(stored, result.documentsPosted);
    // One content record per stored document, none from the duplicates.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_contents"), 25);
}

// The size the server is built for: 64 kept-alive connections, 10,000 requests in all. ctest
// bounds this case at 120 s (tests/server/load_bound.cmake).
TEST_P(Load, SixtyFourConnectionsTenThousandRequests) {
    const LoadPlan plan{
        .clients = 64, .requestsPerClient = 157, .statsEvery = 3, .distinctDocuments = 50};
    const LoadResult result = runMixedLoad(*server_, plan);

    ASSERT_GE(result.requests, 10'000);
    EXPECT_EQ(result.answered, result.requests)
        << (result.failures.empty() ? "" : result.failures.front());
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents"), 50);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_contents"), 50);
    std::cout << "64 connections, " << result.requests
              << " requests: " << result.requestsPerSecond() << " requests/s, p99 "
              << result.percentileMs(0.99) << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Store, Load, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
