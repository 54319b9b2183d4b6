// Recognition to placed content for a marker of 50 layers over loopback HTTP, on the AR screen
// the app builds, split into the content fetch (one GET round trip), the parse of the answer and
// the placement of its widgets; the whole road is timed in the same run.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/mode_ra_auto.h"
#include "support/fixed_device.h"
#include "widgets/korvel_widget.h"

namespace korvel {
namespace {

using nlohmann::ordered_json;
constexpr int kLayers = 50;
constexpr float kFrame = 1.0f / 60.0f;

std::string description(int layerCount = kLayers) {
    // Previews point at a closed port: their downloads fail at once and stay out of the way.
    const std::string media = "http://127.0.0.1:9/media/";
    ordered_json layouts = ordered_json::array();
    const char* kinds[] = {"Image", "Audio", "VideoMp4", "Action", "3D Object"};
    for (int i = 0; i < layerCount; ++i) {
        const std::string id = std::to_string(100 + i);
        const std::string kind = kinds[i % 5];
        ordered_json file = {{"thumb", media + id + ".png"},
                             {"source", media + id + ".png"},
                             {"thumbnail", media + id + ".png"},
                             {"low_lod", media + id + ".png"},
                             {"action", "https://example.org/" + id},
                             {"width", "320"},
                             {"height", "240"},
                             {"assets",
                              {{"link", media + id + ".mp4"},
                               {"autoplay", "0"},
                               {"loop", "0"},
                               {"isChromakey", "0"},
                               {"chroma_color", ""},
                               {"chroma_tolerance", "0"},
                               {"zip1", {{"link", media + id + ".fbx"}}}}}};
        layouts.push_back(
            {{"id", i},
             {"infos",
              {{"inclinaison", "0"},
               {"elevation", "0"},
               {"positionX_percent", std::to_string(i % 10 * 10)},
               {"positionY_percent", std::to_string(i / 10 * 20)},
               {"rotation", "0"},
               {"width_percent", "10"},
               {"height_percent", "20"}}},
             {"content",
              {{"id", id}, {"GUID", "g" + id}, {"type", {{"format", kind}}}, {"file", file}}}});
    }
    return ordered_json{{"type", "marker"},
                        {"id", "m-50"},
                        {"channel", "bench"},
                        {"target_width", 400},
                        {"target_height", 300},
                        {"target_url", media + "marker.png"},
                        {"target_thumb_url", media + "marker.png"},
                        {"target_low_lod_url", media + "marker.png"},
                        {"data", {{"nb_layouts", layerCount}, {"layouts", layouts}}}}
        .dump();
}

// The content server: one description for target "t-50".
class LoopbackServer {
  public:
    LoopbackServer() : body_(description()) {
        server_.Get("/index.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "application/json");
        });
        // The statistics of each closed marker.
        server_.Post("/index.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("cannot bind 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& body() const { return body_; }

  private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

// The AR screen with real HTTP and the simulated camera.
struct Screen {
    Screen() : http(world.mainThreadQueue(), codec), content{server().baseUrl()} {
        log::setMinimumLevel(log::Level::Error);
        world.setService<ArPlatform>(&ar);
        world.setService<HttpClient>(&http);
        world.setService<ContentServer>(&content);
        world.setService<Device>(&device);
        folders.persistentDataPath = data.path();
        world.setService<AppFolders>(&folders);
        screen = buildModeRaAuto(world, "bench");
        world.step(kFrame);
    }
    // Steps until `done`; while a transfer runs, waits for its answer between frames instead of
    // spinning.
    template <class Done>
    void stepUntil(Done done) {
        while (!done()) {
            if (http.activeTransfers() > 0)
                world.mainThreadQueue().waitForPending(std::chrono::milliseconds(20));
            world.step(kFrame);
        }
    }
    // Closes the marker as the cancel control does; the placement benchmarks place without
    // opening one, so its widgets are destroyed here.
    void close() {
        screen.manager->TargetDeleted();
        screen.trackableHandler->OnReset();
        world.step(kFrame);
        stepUntil([this] { return http.activeTransfers() == 0; });
        world.step(kFrame);
    }

    World world;
    SimulatedArPlatform ar;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer content;
    testing::FixedDevice device{"bench"};
    // The statistics of the closed markers are written here.
    testing::TempFolder data;
    AppFolders folders;
    ArScreen screen;
};

void BM_RecognitionToPlaced(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        s.ar.recognise("t-50", "bench");
        s.stepUntil([&] { return s.screen.augmentation->childCount() == kLayers + 1; });
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecognitionToPlaced)->UseRealTime()->Unit(benchmark::kMillisecond);

// Frames from the recognition to the placed content: the hand-over costs whole frames.
void BM_RecognitionToPlacedFrames(benchmark::State& state) {
    Screen s;
    double frames = 0;
    for (auto _ : state) {
        const auto start = s.world.time().frameCount();
        s.ar.recognise("t-50", "bench");
        s.stepUntil([&] { return s.screen.augmentation->childCount() == kLayers + 1; });
        frames += static_cast<double>(s.world.time().frameCount() - start);
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecognitionToPlacedFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Fetch(benchmark::State& state) {
    Screen s;
    const std::string url = server().baseUrl() + "index.php?/WSC/get_content/t-50/bench/bench/";
    for (auto _ : state) {
        HttpRequest request = s.http.getText(url);
        while (!request.isDone()) {
            s.world.mainThreadQueue().waitForPending(std::chrono::milliseconds(20));
            s.world.mainThreadQueue().drain();
        }
        benchmark::DoNotOptimize(request.text().size());
    }
}
BENCHMARK(BM_Fetch)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
    const std::string& body = server().body();
    MarkerManager manager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.parse(body));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Placement(benchmark::State& state) {
    Screen s;
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(server().body());
    for (auto _ : state) {
        s.screen.manager->placeContent(manager, "t-50", true);
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Placement)->UseRealTime()->Unit(benchmark::kMillisecond);

// A description of 200 layers, and a hostile one of 10,000 of which only 200 are placed: the
// placement must fit in one frame at 60 frames a second. "frames" is the time of one placement
// in frames of 1/60 s; BM_Placement above (50 layers) is the baseline of the same run.
void BM_PlacementOfManyLayers(benchmark::State& state) {
    Screen s;
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(description(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        s.screen.manager->placeContent(manager, "t-many", true);
        state.PauseTiming();
        std::size_t placed = 0;
        for (const auto& child : s.screen.augmentation->children())
            placed += child->getComponent<KorvelWidget>() != nullptr;
        s.close();
        if (placed != 1 + ContentManager2::kMaxPlacedLayers) {
            state.SkipWithError(("placed " + std::to_string(placed) + " widgets").c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(
        kFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlacementOfManyLayers)
    ->Arg(200)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
