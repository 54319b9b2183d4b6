// One frame step (no drawing) of the AR screen with the demo marker that holds every placeable
// layer, recognised, tracked and loaded, against the bare engine of the same run: a world of the
// AR camera node alone, with no services. The AR camera with its camera feed and no content is
// stepped too, to tell the camera picture's share. All step in the same iterations, frame about
// frame; "ratio" is the demo step's time over the bare engine's (goal <= 8.8), and
// "allocations_per_frame" counts the demo step's heap allocations once settled (goal 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>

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
#include "platform/simulated/simulated_ar_platform.h"

namespace {

// Heap allocations of the whole process; the benchmark reads the difference around a step.
std::atomic<long long> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace korvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrame = 1.0f / 30.0f;
constexpr double kRatioGoal = 8.8;

const std::filesystem::path kBuild = KORVEL_BENCH_BUILD_DIR;

// One korvel world with its services: the AR screen with the demo marker recognised and found,
// or the AR camera and its camera feed alone.
class Run {
  public:
    Run(const std::string& serverUrl, const std::filesystem::path& folder, bool demo)
        : options_(makeOptions(folder)), services_(world_, options_, serverUrl) {
        world_.screen().setSize(kWidth, kHeight);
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
        while (idle < 60 && std::chrono::steady_clock::now() < deadline) {
            world_.step(kFrame);
            const bool busy =
                services_.http().activeTransfers() > 0 || world_.mainThreadQueue().pending() > 0;
            idle = busy ? 0 : idle + 1;
            if (busy)
                world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(5));
        }
    }

    void step() { world_.step(kFrame); }

    std::size_t behaviours() const { return world_.behaviourCount(); }

    // The bare engine: the AR camera node in a world of its own, nothing else.
    static void buildBareEngine(World& world) {
        Node& cameraNode = world.createNode("ARCamera");
        cameraNode.tag = "MainCamera";
        cameraNode.addComponent<Camera>().clearFlags = CameraClearFlags::SolidColor;
        world.screen().setSize(kWidth, kHeight);
        for (int i = 0; i < 3; ++i)
            world.step(kFrame);
    }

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
        return o;
    }

    World world_;
    AppOptions options_;
    AppServices services_;
};

void BM_DemoMarkerStepAgainstBareEngine(benchmark::State& state) {
    log::setMinimumLevel(log::Level::Error);
    TempFolder folder("korvel-frame-step-bench");
    ServerProcess server(kBuild / "server/korvel-server", kBuild / "sample-content",
                         folder.path() / "server", {});
    Run demo(server.baseUrl(), folder.path() / "demo", true);
    Run camera(server.baseUrl(), folder.path() / "camera", false);
    World bare;
    Run::buildBareEngine(bare);
    demo.settle();
    camera.settle();

    enum { kDemo, kBare, kCamera };
    bench::Turns<3> turns;
    long long allocated[3] = {0, 0, 0};
    const std::function<void()> steps[3] = {[&] { demo.step(); }, [&] { bare.step(kFrame); },
                                            [&] { camera.step(); }};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const long long a0 = allocations.load(std::memory_order_relaxed);
            turns.time(i, steps[i]);
            allocated[i] += allocations.load(std::memory_order_relaxed) - a0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    const double perFrame = static_cast<double>(allocated[kDemo]) / frames;
    state.counters["demo_step_us"] = turns.meanMs(kDemo, state.iterations()) * 1e3;
    state.counters["bare_step_us"] = turns.meanMs(kBare, state.iterations()) * 1e3;
    state.counters["camera_step_us"] = turns.meanMs(kCamera, state.iterations()) * 1e3;
    state.counters["ratio"] = turns.ratio(kDemo, kBare);
    state.counters["ratio_to_camera"] = turns.ratio(kDemo, kCamera);
    state.counters["allocations_per_frame"] = perFrame;
    state.counters["bare_allocations_per_frame"] = static_cast<double>(allocated[kBare]) / frames;
    state.counters["camera_allocations_per_frame"] =
        static_cast<double>(allocated[kCamera]) / frames;
    state.counters["demo_behaviours"] = static_cast<double>(demo.behaviours());
    std::printf(
        "frame step: demo marker %.1f us, bare engine %.1f us, camera feed alone %.1f us; "
        "allocations a frame: demo %.2f (goal 0), bare %.2f, camera %.2f\n",
        turns.meanMs(kDemo, state.iterations()) * 1e3,
        turns.meanMs(kBare, state.iterations()) * 1e3,
        turns.meanMs(kCamera, state.iterations()) * 1e3, perFrame,
        static_cast<double>(allocated[kBare]) / frames,
        static_cast<double>(allocated[kCamera]) / frames);
}

BENCHMARK(BM_DemoMarkerStepAgainstBareEngine)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Frame step with the demo marker vs the bare engine",
          .limit = korvel::kRatioGoal}});
}
