// A 3D widget placed on a model already in the cache, until its load is reported (import, copy
// for the fullscreen view, fitting, dissolve set-up), against a bare import of the same file
// through the same importer, in the same run and the same way of stepping the world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "ar/resize_bounding_box.h"
#include "bench_ratio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "screens/marker_nodes.h"
#include "screens/model_widgets.h"
#include "widgets/click3d.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Upper limit on placement time over import time: a 10 ms import leaves the widget 13 ms.
constexpr double kRatioGoal = 1.3;
const fs::path kSampleModel =
    fs::path(KORVEL_BENCH_BUILD_DIR) / "sample-content/media/models/totem.fbx";
// Written into the cache's totem.url and passed to the widget's init, so the cached file and the
// request name the same source.
const std::string kUrl = "http://127.0.0.1:1/totem.fbx";

// Steps until `done`, waiting for the importer's thread between frames.
template <class Done>
void stepUntil(World& world, Done done) {
    while (!done()) {
        world.step(1.0f / 60.0f);
        // Checked again after the step, so that the frame that finishes the work does not add a
        // wait to the timed turn. The wait ends after 1 ms at the latest, so frames go on even
        // when nothing is queued.
        if (!done())
            world.mainThreadQueue().waitForPending(std::chrono::milliseconds(1));
    }
}

void BM_CachedPlacementAgainstBareImport(benchmark::State& state) {
    log::setMinimumLevel(log::Level::Error);
    const fs::path temp = fs::temp_directory_path() / "korvel-model-widget-bench";
    // Clears what an earlier run left: copy_file below throws when its target already exists.
    fs::remove_all(temp);
    AppFolders folders;
    folders.temporaryCachePath = temp / "cache";
    // The folder carries the same name as the GUID given to the widget below.
    fs::create_directories(folders.temporaryCachePath / "totem");
    fs::copy_file(kSampleModel, folders.temporaryCachePath / "totem" / "totem.fbx");
    writeFileAtomic(folders.temporaryCachePath / "totem" / "totem.url", kUrl);

    World world;
    PngJpegImageCodec codec;
    AssimpModelImporter importer(world, codec);
    world.setService<AppFolders>(&folders);
    world.setService<ModelImporter>(&importer);
    world.createNode("ResizeBoundingBox").addComponent<ResizeBoundingBox>();
    Node& marker = world.createNode("AugmentationObject");
    const NodeTemplate objectWidget = objectWidgetTemplate(noImageTexture());
    int loads = 0;
    Subscription loaded = KorvelWidget::finishLoadContentEvent.subscribe(
        [&](const std::string&, const std::string&) { ++loads; });
    // Runs one frame on the new scene before any turn is timed.
    world.step(1.0f / 60.0f);

    enum { kPlaced, kImport };
    bench::Turns<2> turns;
    for (auto _ : state) {
        Node* node = turns.time(kPlaced, [&] {
            Node& placed = world.instantiate(objectWidget, &marker);
            auto& widget = *placed.getComponent<Click3D>();
            widget.GUID = "totem";
            // Read before init, so a report made during init itself counts too. With 3 loads so
            // far, the wait ends once the counter reaches 4.
            const int before = loads;
            widget.init("bench", "", 0, 0, 0, 1, 1, 0, 0, true, kUrl);
            stepUntil(world, [&] { return loads > before; });
            return &placed;
        });
        Node* model = turns.time(kImport, [&] {
            Node* imported = nullptr;
            // A flag of its own, since the root may come back null and could not then end the
            // wait.
            bool done = false;
            importer.loadAsync(kSampleModel, {}, [&](Node* root, const std::string&) {
                imported = root;
                done = true;
            });
            stepUntil(world, [&] { return done; });
            return imported;
        });
        // Both models are removed outside the benchmark's own timing, and each iteration starts
        // without the previous one's nodes.
        state.PauseTiming();
        world.destroy(*node);
        if (model)
            world.destroy(*model);
        world.step(1.0f / 60.0f);
        state.ResumeTiming();
    }
    state.counters["placed_ms"] = turns.meanMs(kPlaced, state.iterations());
    state.counters["import_ms"] = turns.meanMs(kImport, state.iterations());
    state.counters["ratio"] = turns.ratio(kPlaced, kImport);
    // The importer is declared after the world and so is destroyed before it; the world must not
    // keep a pointer to it.
    world.setService<ModelImporter>(nullptr);
    fs::remove_all(temp);
}

// Asks for at least two seconds of measurement, so the means and the ratio rest on more
// iterations.
BENCHMARK(BM_CachedPlacementAgainstBareImport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "3D widget on a cached model vs a bare import", .limit = korvel::kRatioGoal}});
}
