#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "server_harness.h"

namespace korvel::server::testing {

// Concurrent clients over loopback, each on its own kept-alive connection, as many phones
// would be. Shared by the load test (small, for correctness) and the server benchmark.
struct LoadPlan {
    int clients = 50;
    int requestsPerClient = 200;
    // Every statsEvery-th request of a client posts a statistics document, the others fetch
    // content descriptions.
    int statsEvery = 3;
    // Documents are drawn from this many distinct texts, so clients post the same document
    // at the same time, as re-sending phones do.
    int distinctDocuments = 40;
    // The number of the first of them (loadDocument), so that successive runs on one database
    // can post documents it does not hold yet.
    int firstDocument = 0;
    // Request i of client c posts document (c * clientStride + i) % distinctDocuments; a stride
    // of requestsPerClient gives every request a document of its own.
    int clientStride = 7;
    // Source address of the clients' connections (any 127.x.y.z).
    std::string sourceAddress = "127.0.0.1";
};

struct LoadResult {
    std::int64_t requests = 0;
    std::int64_t answered = 0;          // with the expected status
    std::vector<std::string> failures;  // the first few, for the test's message
    std::set<std::string> documentsPosted;
    double seconds = 0;
    std::vector<double> latenciesMs;  // of every request, in no particular order

    double requestsPerSecond() const { return seconds > 0 ? requests / seconds : 0; }
    // The latency below which the fraction q (0.99 for p99) of the requests were answered.
    double percentileMs(double q) const;
};

// The statistics document number `index` of the load, in the client's text form.
std::string loadDocument(int index);

// Content GETs of the sample markers mixed with statistics POSTs.
LoadResult runMixedLoad(const ServerProcess& server, const LoadPlan& plan);

// Only what a phone reads and the server answers without writing: descriptions of markers
// without a game, the application record and a media file.
LoadResult runReadLoad(const ServerProcess& server, const LoadPlan& plan);

// The same number of clients and requests, all GETs of one static media file: the baseline.
LoadResult runStaticLoad(const ServerProcess& server, const LoadPlan& plan,
                         const std::string& mediaTarget);

}  // namespace korvel::server::testing
