/*
 * Drives a server with many client threads at once and gathers what they saw into one LoadResult.
 * The three load functions differ only in the step they hand to run(), which calls it once per
 * request and takes an empty text as success. Each thread keeps its own connection object and
 * tallies and merges them under a mutex when it is done. A step is called from several threads at
 * the same time, so whatever it shares and changes needs a lock of its own, as the set of posted
 * documents has.
 */
#include "load_generator.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "http_exchange.h"

namespace korvel::server::testing {
namespace {

// Applied twice, to each client's own list and again to the merged one, so a run in which
// everything fails does not pile up texts.
constexpr std::size_t kKeptFailures = 5;

const char* const kMarkers[] = {"demo-image",   "demo-video",     "demo-audio", "demo-3d",
                                "demo-complet", "demo-jeu-gagne", "demo-carte"};

// One request of client `client`; returns an empty text when the answer is as expected.
using Step = std::function<std::string(HttpExchange&, int client, int index)>;

LoadResult run(const LoadPlan& plan, const Step& step) {
    LoadResult result;
    std::mutex mutex;
    // Taken before the first thread starts and read again after the last join, so the measured
    // time includes starting the threads.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int client = 0; client < plan.clients; ++client) {
        // The client number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because run() joins the threads before its locals go
        // away.
        clients.emplace_back([&, client] {
            HttpExchange exchange;
            exchange.bindTo(plan.sourceAddress);
            std::int64_t answered = 0;
            std::vector<std::string> failures;
            std::vector<double> latencies;
            latencies.reserve(static_cast<std::size_t>(plan.requestsPerClient));
            for (int i = 0; i < plan.requestsPerClient; ++i) {
                const auto sent = std::chrono::steady_clock::now();
                std::string failure = step(exchange, client, i);
                // Failed requests are timed too, and the time covers the whole step, including
                // building a document or checking the answer.
                latencies.push_back(std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - sent)
                                        .count());
                if (failure.empty()) {
                    ++answered;
                } else if (failures.size() < kKeptFailures) {
                    failures.push_back(std::move(failure));
                }
            }
            // Taken once per client, after its last request, so that waiting for the lock does not
            // enter the latencies. Which failures survive the merge depends on which clients
            // finish first.
            std::lock_guard lock(mutex);
            result.answered += answered;
            result.latenciesMs.insert(result.latenciesMs.end(), latencies.begin(), latencies.end());
            for (auto& failure : failures) {
                if (result.failures.size() < kKeptFailures)
                    result.failures.push_back(std::move(failure));
            }
        });
    }
    for (auto& thread : clients)
        thread.join();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Widened before multiplying, so the product is computed in 64 bits. It counts the planned
    // requests, which a caller compares with answered.
    result.requests = static_cast<std::int64_t>(plan.clients) * plan.requestsPerClient;
    return result;
}

std::string expectStatus(const HttpAnswer& answer, long status, const std::string& what) {
    if (answer.status == status)
        return {};
    return what + ": status " + std::to_string(answer.status) + " " + answer.error;
}

}  // namespace

// Expects q from 0 to 1. Works on a copy because nth_element reorders its input and this method is
// const. The index is rounded down: with 100 latencies and q = 0.99, 0.99 * 99 = 98.01 picks index
// 98, the 99th smallest.
double LoadResult::percentileMs(double q) const {
    if (latenciesMs.empty())
        return 0;
    std::vector<double> sorted = latenciesMs;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at),
                     sorted.end());
    return sorted[at];
}

// The application ID carries the full index and makes each text distinct, while the marker and
// content numbers repeat every ten. Index 125 gives load-device-125, marker 105, content 1005 and
// a duration of 2m5.
std::string loadDocument(int index) {
    const std::string id = std::to_string(index);
    return "{\"applicationID\":\"load-device-" + id +
           "\", \"applicationName\":\"korvel-demo\", \"applicationVersion\":\"0.1.0\", "
           "\"channel\":\"demo\", \"deviceOsFamily\":\"Linux\", \"deviceOsVersion\":\"Linux\", "
           "\"language\":\"French\", \"localisation\":\"0\", \"clickOnShowHideMarker\":\"0\", "
           "\"marker\":{\"marker_ID\":\"10" +
           std::to_string(index % 10) +
           "\", \"markerFoundDate\":{\"date\":\"2023-7-4\", \"time\":\"9h5m7\"}, "
           "\"markerClosedDate\":{\"date\":\"2023-7-4\", \"time\":\"9h6m7\"}, "
           "\"markerClosedStatus\":\"30\", \"orientation\":\"21\", \"durationOnMarker\":\"1m0\", "
           "\"contents\":[ {\"id\":\"100" +
           std::to_string(index % 10) +
           "\", \"isPlayed\":1, \"isPaused\":0, \"isMuted\":0, \"isFullscreen\":0, "
           "\"orientation\":21, \"eventDuration\":\"" +
           std::to_string(index / 60) + "m" + std::to_string(index % 60) + "\"} ]}}";
}

LoadResult runMixedLoad(const ServerProcess& server, const LoadPlan& plan) {
    std::mutex postedMutex;
    std::set<std::string> posted;
    const std::string statsUrl = server.url("index.php?WSC/send_json_stats");
    constexpr std::size_t kMarkerCount = std::size(kMarkers);
    LoadResult result = run(plan, [&](HttpExchange& exchange, int client, int i) {
        // With statsEvery = 3, requests 2, 5, 8 and so on are posts, so 30 requests hold 10 of
        // them. Neither statsEvery nor distinctDocuments may be zero, as both are divisors.
        if (i % plan.statsEvery == plan.statsEvery - 1) {
            const std::string document = loadDocument(
                plan.firstDocument + (client * plan.clientStride + i) % plan.distinctDocuments);
            {
                // The lock ends with this block, before the request goes out, so the posts
                // themselves still overlap. The document is noted before its answer is known, so a
                // refused one is in the set as well.
                std::lock_guard lock(postedMutex);
                posted.insert(document);
            }
            return expectStatus(exchange.postForm(statsUrl, statsForm(document)), 200, "stats");
        }
        // Adding the client number makes clients start at different markers: client 5 at request 3
        // gets index 8 % 7 = 1, demo-video.
        const std::string marker = kMarkers[static_cast<std::size_t>(client + i) % kMarkerCount];
        const HttpAnswer answer =
            exchange.get(server.url("index.php?/WSC/get_content/" + marker + "/korvel-demo/load-" +
                                    std::to_string(client) + "/"));
        if (answer.status == 200 && !answer.json().is_object())
            return "content " + marker + ": not a JSON description";
        return expectStatus(answer, 200, "content " + marker);
    });
    result.documentsPosted = std::move(posted);
    return result;
}

LoadResult runReadLoad(const ServerProcess& server, const LoadPlan& plan) {
    const std::string targets[] = {
        "index.php?/WSC/get_content/demo-image/korvel-demo/reader/",
        "index.php?/WSC/get_content/demo-video/korvel-demo/reader/",
        "index.php?/WSC/get_content/demo-3d/korvel-demo/reader/",
        "index.php?WSC/get_app_info/korvel-demo/",
        "media/images/paysage_low.png",
    };
    return run(plan, [&](HttpExchange& exchange, int client, int i) {
        const std::string& target =
            targets[static_cast<std::size_t>(client + i) % std::size(targets)];
        const HttpAnswer answer = exchange.get(server.url(target));
        if (answer.status == 200 && answer.body.empty())
            return target + ": empty body";
        return expectStatus(answer, 200, target);
    });
}

LoadResult runStaticLoad(const ServerProcess& server, const LoadPlan& plan,
                         const std::string& mediaTarget) {
    const std::string url = server.url(mediaTarget);
    return run(plan, [&](HttpExchange& exchange, int, int) {
        const HttpAnswer answer = exchange.get(url);
        // The explicit std::string matters: a lambda without a stated return type needs the same
        // type from each return, and expectStatus gives a std::string.
        if (answer.status == 200 && answer.body.empty())
            return std::string("static: empty body");
        return expectStatus(answer, 200, "static");
    });
}

}  // namespace korvel::server::testing
