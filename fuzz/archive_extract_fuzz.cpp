// Feeds arbitrary bytes to the .tgz extraction used for packaged and downloaded archives. Whatever
// the input, nothing may appear outside the destination, the destination may hold only plain
// files and folders, and a refused archive must leave no destination at all.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/archive/libarchive_extractor.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr korvel::ArchiveLimits kLimits{std::uint64_t{4} << 20, std::uint64_t{1} << 20, 256};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// One private folder for the whole run, removed at exit.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "korvel-fuzz-archive-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { korvel::removeTree(workFolder()); });
        return fs::path(pattern);
    }();
    return folder;
}

std::size_t entriesOf(const fs::path& folder) {
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++count;
    return count;
}

bool holdsOnlyFilesAndFolders(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0)
            return false;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = workFolder();
    const fs::path destination = root / "out";
    korvel::LibarchiveExtractor extractor(kLimits);

    const korvel::ExtractResult result =
        extractor.extractTgz(std::span<const std::uint8_t>(data, size), destination);

    // The staging folder is gone in every case; only the destination may be left.
    if (result.ok()) {
        check(fs::is_directory(destination));
        check(entriesOf(root) == 1);
        check(holdsOnlyFilesAndFolders(destination));
    } else {
        check(entriesOf(root) == 0);
    }
    check(korvel::removeTree(destination));
    return 0;
}
