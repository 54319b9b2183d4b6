// Frames per second of korvel drawing headless at 1280x720: the AR screen with the demo marker
// that holds every placeable layer, recognised, tracked and loaded, against the floor of the same
// run drawing only the AR camera's picture. Both worlds step and draw in the same iterations,
// frame about frame; the ratio is demo fps over floor fps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/app_services.h"
#include "app/ar_camera_feed.h"
#include "app/command_line.h"
#include "app/scene_builder.h"
#include "app/server_process.h"
#include "app/temp_folder.h"
#include "bench_ratio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/curl/curl_http_client.h"
#include "platform/files.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrame = 1.0f / 30.0f;
constexpr double kRatioGoal = 0.7;

const std::filesystem::path kBuild = KORVEL_BENCH_BUILD_DIR;

// One korvel world with its services and renderer, the demo marker recognised and found.
class Run {
  public:
    Run(const std::string& serverUrl, const std::filesystem::path& folder, bool demo,
        const std::shared_ptr<FreeTypeFont>& font)
        : options_(makeOptions(folder)), services_(world_, options_, serverUrl) {
        world_.screen().setSize(kWidth, kHeight);
        renderer_.addOverlayPass(std::make_shared<GlUiPass>(font));
        if (demo) {
            buildArScene(world_, SceneContext{options_, services_});
        } else {
            Node& cameraNode = world_.createNode("ARCamera");
            cameraNode.tag = "MainCamera";
            cameraNode.addComponent<Camera>().clearFlags = CameraClearFlags::SolidColor;
            cameraNode.addComponent<ArSession>();
        }
        attachCameraFeed(world_);
        services_.simulated()->recognise("demo-complet", "Affiche complète");
        services_.simulated()->found();
    }

    // Steps until every download ended and stayed ended for a while (at most 30 s).
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int idle = 0;
        while (idle < 30 && std::chrono::steady_clock::now() < deadline) {
            frame();
            const bool busy =
                services_.http().activeTransfers() > 0 || world_.mainThreadQueue().pending() > 0;
            idle = busy ? 0 : idle + 1;
            if (busy)
                world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(5));
        }
    }

    void frame() {
        world_.step(kFrame);
        renderer_.render(world_, surface_.framebuffer(), kWidth, kHeight);
        // Reading a pixel waits for the frame to be drawn.
        benchmark::DoNotOptimize(readFramebufferPixels(surface_.framebuffer(), 1, 1));
    }

    std::size_t drawCalls() const { return renderer_.lastFrame().drawCalls; }

  private:
    static AppOptions makeOptions(const std::filesystem::path& folder) {
        AppOptions o;
        o.headless = true;
        o.width = kWidth;
        o.height = kHeight;
        o.fixedStep = kFrame;
        o.targetsDir = kBuild / "sample-content/targets";
        o.dataDir = folder / "data";
        o.cacheDir = folder / "cache";
        o.configDir = folder / "config";
        o.contactsDir = folder / "contacts";
        // The terms of use count as accepted: the frames measured show the AR view.
        std::filesystem::create_directories(folder / "config");
        writeFileAtomic(folder / "config/settings.json", std::string(R"({"firstTime":1})"));
        return o;
    }

    World world_;
    AppOptions options_;
    AppServices services_;
    GlOffscreenSurface surface_{kWidth, kHeight};
    GlRenderer renderer_;
};

void BM_DemoMarkerAgainstCameraPicture(benchmark::State& state) {
    log::setMinimumLevel(log::Level::Error);
    EglHeadlessContext context;
    TempFolder folder("korvel-render-bench");
    ServerProcess server(kBuild / "server/korvel-server", kBuild / "sample-content",
                         folder.path() / "server", {});
    auto font = std::make_shared<FreeTypeFont>();
    Run demo(server.baseUrl(), folder.path() / "demo", true, font);
    Run floor(server.baseUrl(), folder.path() / "floor", false, font);
    demo.settle();
    floor.settle();

    enum { kDemo, kFloor };
    bench::Turns<2> turns;
    for (auto _ : state) {
        turns.time(kDemo, [&] { demo.frame(); });
        turns.time(kFloor, [&] { floor.frame(); });
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["demo_fps"] = frames / turns.seconds(kDemo);
    state.counters["floor_fps"] = frames / turns.seconds(kFloor);
    // Frames per second in the same time: the floor's time over the demo's.
    state.counters["ratio"] = turns.ratio(kFloor, kDemo);
    state.counters["demo_draw_calls"] = static_cast<double>(demo.drawCalls());
}

BENCHMARK(BM_DemoMarkerAgainstCameraPicture)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Frames per second with the demo marker vs the camera picture alone",
          .limit = korvel::kRatioGoal,
          .bound = korvel::bench::Goal::Bound::atLeast}});
}
