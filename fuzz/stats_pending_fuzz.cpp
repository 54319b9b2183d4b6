// Feeds arbitrary bytes to the reading side of the statistics folder, as a start finds the files
// of earlier runs: the input is "stats.json", its first half an older "oldStats.json" and its
// second half a "pendingStats-7.json". The start must hand them over in age order without
// losing one, and every document it agrees to send must be exactly a file's text and a
// statistics document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "platform/files.h"
#include "stats/stats_document_reader.h"
#include "stats/stats_folder.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// One private folder for the whole run, removed at exit.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "korvel-fuzz-stats-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { korvel::removeTree(workFolder()); });
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        korvel::log::setSink([](korvel::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const fs::path& folder = workFolder();
    for (const auto& entry : fs::directory_iterator(folder))
        korvel::removeTree(entry.path());

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view first = text.substr(0, size / 2);
    const std::string_view second = text.substr(size / 2);
    check(korvel::writeFileAtomic(folder / "stats.json", text));
    check(korvel::writeFileAtomic(folder / "oldStats.json", first));
    check(korvel::writeFileAtomic(folder / "pendingStats-7.json", second));

    korvel::StatsFolder stats(folder);
    const auto pending = stats.takePending();
    // pendingStats-7 (second half), pendingStats-8 (the older oldStats.json, first half), then
    // oldStats.json (the previous run's stats.json, the whole input).
    check(pending.size() == 3);
    check(!fs::exists(folder / "stats.json"));
    const std::string_view expected[] = {second, first, text};
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!stats.load(*pending[i])) {
            check(fs::exists(pending[i]->path));
            continue;
        }
        check(pending[i]->text == expected[i]);
        check(korvel::readStatsDocument(pending[i]->text).has_value());
    }
    check(pending[0]->path.filename() == "pendingStats-7.json");
    check(pending[1]->path.filename() == "pendingStats-8.json");
    check(pending[2]->path.filename() == "oldStats.json");
    return 0;
}
