// The information page from korvel-server: "MODE_Credits" loaded by name and stepped as frames
// until its CreditLoader has the application record and the logo on the page (the scene built,
// the AR controller and the page started, the two GETs on the real client's threads, the record
// parsed and converted, the logo decoded and shown), against the same two GETs through the bare
// HTTP layer (the same client, its completions drained as a frame loop would), in turns within
// the same iterations. The closing line gives the page's time as a ratio of the bare one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "ar/content_manager2.h"
#include "bench_ratio.h"
#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "screens/mode_credits.h"
#include "server/server_harness.h"
#include "shell/app_name/credit_loader.h"
#include "shell/screen_names.h"

namespace korvel {
namespace {

using server::testing::sampleContent;
using server::testing::ServerProcess;
using server::testing::TempDir;

constexpr double kGoal = 1.5;
constexpr const char* kApp = "korvel-demo";

struct SampleServer {
    TempDir state;
    ServerProcess process{sampleContent(), state.path() / "bench.db"};
};

SampleServer& sampleServer() {
    static SampleServer instance;
    return instance;
}

// The baseline: the record and then the logo it names, through korvel's HTTP client alone.
class BareGets {
  public:
    BareGets() : http_(queue_, codec_) {}

    bool fetch() {
        HttpRequest record = http_.getText(
            sampleServer().process.url(std::string("index.php?WSC/get_app_info/") + kApp + "/"));
        wait(record);
        if (!record.error().empty() || record.text().find("application_info") == std::string::npos)
            return false;
        HttpRequest logo = http_.getTexture(sampleServer().process.url("media/logo.png"));
        wait(logo);
        return logo.error().empty() && logo.texture()->width() > 0;
    }

  private:
    void wait(const HttpRequest& request) {
        while (!request.isDone()) {
            queue_.waitForPending(std::chrono::seconds(5));
            queue_.drain();
        }
    }

    MainThreadQueue queue_;
    PngJpegImageCodec codec_;
    CurlHttpClient http_;
};

// The application's world with the information page registered by name.
class CreditsPage {
  public:
    CreditsPage() : http_(world_.mainThreadQueue(), codec_) {
        server_.baseUrl = sampleServer().process.baseUrl();
        world_.setService<HttpClient>(&http_);
        world_.setService<ContentServer>(&server_);
        world_.screen().setSize(720, 1280);
        world_.sceneManager().registerScene(kModeCreditsScreen, buildModeCredits);
        world_.sceneManager().registerScene("Empty", [](World&) {});
        ContentManager2::baseName = kApp;
    }
    ~CreditsPage() { load("Empty"); }

    bool fill() {
        load(kModeCreditsScreen);
        Node* page = world_.find(kModeCreditsScreen);
        auto* loader = page ? page->getComponent<CreditLoader>() : nullptr;
        if (!loader)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!loader->finished()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            world_.step(1.0f / 60.0f);
            // A frame loop with nothing else to do waits for the request in flight.
            if (!loader->finished() && http_.activeTransfers() > 0)
                world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
        }
        return loader->channelLogoPortrait && loader->channelLogoPortrait->sprite &&
               loader->titre && !loader->titre->text().empty();
    }

  private:
    void load(const char* name) {
        world_.sceneManager().loadScene(name);
        world_.step(1.0f / 60.0f);
    }

    World world_;
    PngJpegImageCodec codec_;
    CurlHttpClient http_;
    ContentServer server_;
};

void BM_BareRecordAndLogoGets(benchmark::State& state) {
    BareGets bare;
    for (auto _ : state) {
        if (!bare.fetch()) {
            state.SkipWithError("bare GETs failed");
            return;
        }
    }
}
BENCHMARK(BM_BareRecordAndLogoGets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadCreditsPage(benchmark::State& state) {
    CreditsPage page;
    for (auto _ : state) {
        if (!page.fill()) {
            state.SkipWithError("the page was not filled");
            return;
        }
    }
}
BENCHMARK(BM_LoadCreditsPage)->UseRealTime()->Unit(benchmark::kMillisecond);

// The goal: both take turns within each iteration; the reported time is the page's.
void BM_LoadCreditsPageRatio(benchmark::State& state) {
    BareGets bare;
    CreditsPage page;
    if (!bare.fetch() || !page.fill()) {
        state.SkipWithError("fetch failed");
        return;
    }
    bench::compareInTurns(
        state, {"bare", "page"}, [&] { return bare.fetch(); }, [&] { return page.fill(); },
        "fetch failed");
}
BENCHMARK(BM_LoadCreditsPageRatio)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    // The server binary and sample content of the build this benchmark belongs to.
    setenv("KORVEL_BUILD_DIR", KORVEL_BENCH_BUILD_DIR, 0);
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Information page filled vs its two bare GETs", .limit = korvel::kGoal}});
}
