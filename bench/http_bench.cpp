// Round trips per second of small keep-alive GETs over loopback: CurlHttpClient (transfer thread,
// main-thread queue, request handles) against a plain libcurl easy handle reused in a loop, in
// the same run and against the same server. The closing line gives our time per round trip as a
// ratio of the plain loop's, both measured in turns within the same iterations.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "engine/core/main_thread_queue.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel {
namespace {

constexpr const char* kBody = "{\"result\":1}";
constexpr double kOverheadGoal = 1.1;

// One loopback server for the whole run; connections are kept alive between requests.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBody, "application/json");
        });
        server_.set_keep_alive_max_count(1'000'000);
        // Header and body go out in separate writes; without this each answer waits for an ACK.
        server_.set_tcp_nodelay(true);
        // A kept-alive connection holds a thread: enough for every request in flight.
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("cannot bind 127.0.0.1");
        // Bound already: connections made before the loop runs wait in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/small"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The baseline: one easy handle reused for every GET, so its connection stays open.
class PlainCurlLoop {
  public:
    explicit PlainCurlLoop(const std::string& url) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    }
    ~PlainCurlLoop() { curl_easy_cleanup(easy_); }
    PlainCurlLoop(const PlainCurlLoop&) = delete;
    PlainCurlLoop& operator=(const PlainCurlLoop&) = delete;

    bool roundTrip() {
        body_.clear();
        return curl_easy_perform(easy_) == CURLE_OK && body_ == kBody;
    }

  private:
    CURL* easy_;
    std::string body_;
};

void BM_PlainCurlEasyLoop(benchmark::State& state) {
    PlainCurlLoop plain(server().url());
    for (auto _ : state) {
        if (!plain.roundTrip()) {
            state.SkipWithError("plain libcurl GET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCurlEasyLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The client under test with its queue, kept for the whole run so that its connections stay
// open between benchmark runs.
struct ClientUnderTest {
    MainThreadQueue queue;
    PngJpegImageCodec codec;
    CurlHttpClient client{queue, codec};

    // Sends `requests.size()` GETs at once and waits for all of them as a frame loop with nothing
    // else to do would: wait for a completion, drain. False when one failed.
    bool roundTrips(std::vector<HttpRequest>& requests, const std::string& url) {
        for (auto& request : requests)
            request = client.getText(url);
        for (const auto& request : requests) {
            while (!request.isDone()) {
                queue.waitForPending(std::chrono::seconds(5));
                queue.drain();
            }
            if (request.text() != kBody)
                return false;
        }
        return true;
    }
};

ClientUnderTest& clientUnderTest() {
    static ClientUnderTest instance;
    return instance;
}

// range(0) requests in flight at a time: 1 is the plain loop's pattern, 8 what a screen that
// downloads its pictures does.
void BM_CurlHttpClientGet(benchmark::State& state) {
    const std::string url = server().url();
    ClientUnderTest& ours = clientUnderTest();
    std::vector<HttpRequest> requests(static_cast<std::size_t>(state.range(0)));
    // Opens the connections outside the timing: the server's short listen backlog drops some
    // of a burst of connection attempts, which then wait for the kernel's retry.
    if (!ours.roundTrips(requests, url)) {
        state.SkipWithError("GET failed");
        return;
    }
    for (auto _ : state) {
        if (!ours.roundTrips(requests, url)) {
            state.SkipWithError("GET failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CurlHttpClientGet)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The goal itself: both clients take turns within each iteration; the reported time is ours.
void BM_SequentialGetRatio(benchmark::State& state) {
    const std::string url = server().url();
    ClientUnderTest& ours = clientUnderTest();
    PlainCurlLoop plain(url);
    std::vector<HttpRequest> one(1);
    if (!plain.roundTrip() || !ours.roundTrips(one, url)) {
        state.SkipWithError("GET failed");
        return;
    }
    if (bench::compareInTurns(
            state, {"plain", "ours"}, [&] { return plain.roundTrip(); },
            [&] { return ours.roundTrips(one, url); }, "GET failed"))
        state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequentialGetRatio)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "CurlHttpClient time per keep-alive GET vs plain libcurl",
          .limit = korvel::kOverheadGoal}});
    curl_global_cleanup();
    return status;
}
