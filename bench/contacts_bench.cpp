// Adding a contact through the contacts bridge into the vdir address book, against a bare
// write, fsync and rename of the same vCard bytes into a folder beside it. Both take turns
// within each iteration so that the disk's and the machine's load weigh on both alike; the
// "ratio" counter is the bridge's time over the bare write's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_ratio.h"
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
    int n = 0;
    bench::compareInTurns(
        state, {"bare", "bridge"}, [&] { return bareWrite(bare, n++, bytes); },
        [&] {
            const ContactResults added = NativeCalculations::PerformAddContact(
                world, kContact.givenName, kContact.name, kContact.mobile, kContact.home,
                kContact.email);
            benchmark::DoNotOptimize(added.result);
        },
        "the bare write failed");
    NativeCalculations::bridgeNode = {};
}
BENCHMARK(BM_PerformAddContactAgainstBareWrite)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(argc, argv,
                                       {{.label = "PerformAddContact vs bare write+fsync+rename",
                                         .limit = korvel::kGoal,
                                         .enforced = true}});
}
