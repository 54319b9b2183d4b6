// Adding a contact through the contacts bridge into the vdir address book, against a bare
// write, fsync and rename of the same vCard bytes into a folder beside it. Both take turns
// within each iteration so that the disk's and the machine's load weigh on both alike; the
// "ratio" counter is the bridge's time over the bare write's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/temp_folder.h"
#include "platform/uuid.h"
#include "platform/vcard/vcard_writer.h"
#include "platform/vcard/vdir_contacts.h"
#include "widgets/native_calculations.h"

namespace korvel {
namespace {

constexpr double kGoal = 1.3;

const VCardContact kContact{"Éloïse", "Martin", "+33 6 12 34 56 78", "+33 1 23 45 67 89",
                            "eloise.martin@example.fr"};

// What a bare atomic write does: the bytes into a dot file, flushed, renamed to their name.
bool bareWrite(const std::filesystem::path& folder, int n, const std::string& bytes) {
    const std::string tmp = (folder / (".tmp-" + std::to_string(n))).string();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    const std::string file = (folder / (std::to_string(n) + ".vcf")).string();
    return written && ::rename(tmp.c_str(), file.c_str()) == 0;
}

void BM_PerformAddContactAgainstBareWrite(benchmark::State& state) {
    testing::TempFolder folder;
    const auto bare = folder / "bare";
    std::filesystem::create_directories(bare);
    World world;
    VdirContacts contacts(folder / "contacts", &world);
    world.setService<Contacts>(&contacts);
    // The same bytes the bridge writes: the same contact, a UID of the same length.
    const std::string bytes = formatVCard(kContact, randomUuid());
    double bareSeconds = 0.0;
    double bridgeSeconds = 0.0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!bareWrite(bare, n++, bytes)) {
            state.SkipWithError("the bare write failed");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const ContactResults added =
            NativeCalculations::PerformAddContact(world, kContact.givenName, kContact.name,
                                                  kContact.mobile, kContact.home, kContact.email);
        benchmark::DoNotOptimize(added.result);
        const auto t2 = std::chrono::steady_clock::now();
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
        const double bridge = std::chrono::duration<double>(t2 - t1).count();
        bridgeSeconds += bridge;
        state.SetIterationTime(bridge);
    }
    state.counters["ratio"] = bareSeconds > 0.0 ? bridgeSeconds / bareSeconds : 0.0;
    state.counters["bare_ms"] =
        bareSeconds * 1e3 /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    NativeCalculations::bridgeNode = {};
}
BENCHMARK(BM_PerformAddContactAgainstBareWrite)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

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
    double ratio() const { return ratio_; }

  private:
    double ratio_ = 0.0;
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    korvel::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("PerformAddContact vs bare write+fsync+rename: %.2fx (goal <= %.1fx)\n",
                reporter.ratio(), korvel::kGoal);
    return reporter.ratio() > 0.0 && reporter.ratio() <= korvel::kGoal ? 0 : 1;
}
