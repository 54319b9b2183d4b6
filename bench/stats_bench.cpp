#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ar/content_manager2.h"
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
    using Clock = std::chrono::steady_clock;
    const log::Sink previous = log::setSink([](log::Level, std::string_view) {});
    std::string pattern = (fs::temp_directory_path() / "korvel-stats-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path folder = pattern;
    double saveSeconds = 0.0, durableSeconds = 0.0, atomicSeconds = 0.0;
    std::size_t bytes = 0;
    {
        World world;
        ManualUtcClock clock(*parseUtcDateTime("2023-07-04 09:05:07"));
        AppFolders folders;
        folders.persistentDataPath = folder;
        world.setService<UtcClock>(&clock);
        world.setService<AppFolders>(&folders);
        StatsManager& recorder = world.createNode("Stats").addComponent<StatsManager>();
        constexpr float kFrame = 1e-6f;  // far from the periodic save's 5 s
        world.step(kFrame);
        ContentManager2::findMarker.raise("102", "demo");
        for (int i = 0; i < 200; ++i) {
            const std::string id = std::to_string(1000 + i);
            ContentManager2::addContentToMarker.raise(id, "VideoMp4", "2023-07-04 09:05:07");
            KorvelWidget::finishLoadContentEvent.raise(id, "2023-07-04 09:05:08");
            KorvelWidget::addEventOnContentEvt.raise(id, 1);
        }
        for (auto _ : state) {
            clock.advance(std::chrono::milliseconds(5000));
            const auto t0 = Clock::now();
            recorder.SaveJsonFileRepeat();
            world.step(kFrame);
            const auto t1 = Clock::now();
            const std::string text = recorder.json.text();
            const auto t2 = Clock::now();
            durableWrite(folder, text);
            const auto t3 = Clock::now();
            if (!writeFileAtomic(folder / "atomic.json", text))
                std::abort();
            const auto t4 = Clock::now();
            const double save = std::chrono::duration<double>(t1 - t0).count();
            saveSeconds += save;
            durableSeconds += std::chrono::duration<double>(t3 - t2).count();
            atomicSeconds += std::chrono::duration<double>(t4 - t3).count();
            bytes = text.size();
            state.SetIterationTime(save);
        }
        if (readFileText(folder / "stats.json") != recorder.json.text())
            std::abort();
    }
    removeTree(folder);
    log::setSink(previous);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["ratio"] = durableSeconds > 0 ? saveSeconds / durableSeconds : 0;
    // The platform's atomic write alone against the same sequence.
    state.counters["atomic_write_ratio"] = durableSeconds > 0 ? atomicSeconds / durableSeconds : 0;
}
BENCHMARK(BM_SaveTwoHundredContents)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The console report, then the ratio of the goal.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                ratio != run.counters.end())
                ratio_ = ratio->second;
        }
    }
    void printRatio() const {
        if (ratio_ > 0.0)
            std::printf(
                "Statistics save vs write+fsync+rename+folder fsync of the same bytes: "
                "%.2fx (goal <= %.1fx)\n",
                ratio_, kGoal);
    }

  private:
    double ratio_ = 0.0;
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    korvel::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
