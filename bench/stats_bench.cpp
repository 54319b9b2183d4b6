#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "ar/content_manager2.h"
#include "bench_ratio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/files.h"
#include "platform/utc_clock.h"
#include "stats/stats_manager.h"
#include "widgets/korvel_widget.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 1.1;

// A content widget with nothing to do on a tap: it reports each record's load and event.
class ContentWidget : public KorvelWidget {
  public:
    void TriggerAction() override {}
};

void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0)
        std::abort();
}

// What the save is compared with: the same bytes made durable by hand, write, fsync, rename
// into place and fsync of the folder, the sequence any save that survives a power cut needs.
void durableWrite(const fs::path& folder, const std::string& text) {
    const fs::path tmp = folder / ".bare.json.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(tmp.c_str(), (folder / "bare.json").c_str()) != 0) {
        std::abort();
    }
    flushFolder(folder);
}

// One periodic save of an open marker with 200 content records, played and loaded: the
// recorder builds the document from its records and writes its text to "stats.json" (temporary
// file, fsync, rename, fsync of the folder). Timed against the same durable sequence done by
// hand on the same bytes in the same iterations, on the same disk; the platform's atomic write
// of those bytes alone is timed too.
void BM_SaveTwoHundredContents(benchmark::State& state) {
    const log::Sink previous = log::setSink([](log::Level, std::string_view) {});
    std::string pattern = (fs::temp_directory_path() / "korvel-stats-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path folder = pattern;
    enum { kSave, kDurable, kAtomic };
    bench::Turns<3> turns;
    std::size_t bytes = 0;
    {
        World world;
        ManualUtcClock clock(*parseUtcDateTime("2023-07-04 09:05:07"));
        AppFolders folders;
        folders.persistentDataPath = folder;
        world.setService<UtcClock>(&clock);
        world.setService<AppFolders>(&folders);
        StatsManager& recorder = world.createNode("Stats").addComponent<StatsManager>();
        KorvelWidget& widget = world.createNode("Widget").addComponent<ContentWidget>();
        constexpr float kFrame = 1e-6f;  // far from the periodic save's 5 s
        world.step(kFrame);
        ContentManager2::findMarker.raise("102", "demo");
        for (int i = 0; i < 200; ++i) {
            const std::string id = std::to_string(1000 + i);
            ContentManager2::addContentToMarker.raise(id, "VideoMp4", "2023-07-04 09:05:07");
            widget.bddid = id;
            widget.FinishLoadContent();
            widget.AddEventOnContent(1);
        }
        for (auto _ : state) {
            clock.advance(std::chrono::milliseconds(5000));
            turns.time(kSave, [&] {
                recorder.SaveJsonFileRepeat();
                world.step(kFrame);
            });
            const std::string text = recorder.json.text();
            turns.time(kDurable, [&] { durableWrite(folder, text); });
            if (!turns.time(kAtomic, [&] { return writeFileAtomic(folder / "atomic.json", text); }))
                std::abort();
            bytes = text.size();
            state.SetIterationTime(turns.last(kSave));
        }
        if (readFileText(folder / "stats.json") != recorder.json.text())
            std::abort();
    }
    removeTree(folder);
    log::setSink(previous);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["ratio"] = turns.ratio(kSave, kDurable);
    // The platform's atomic write alone against the same sequence.
    state.counters["atomic_write_ratio"] = turns.ratio(kAtomic, kDurable);
}
BENCHMARK(BM_SaveTwoHundredContents)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Statistics save vs write+fsync+rename+folder fsync of the same bytes",
          .limit = korvel::kGoal}});
}
