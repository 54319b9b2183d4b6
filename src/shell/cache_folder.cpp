/*
 * Decides whether the cache folder may be emptied, and empties it. The mark file links the two
 * steps: markCacheFolder() writes it only into a new or empty folder, and cleanCacheFolder()
 * refuses to remove anything where it is missing. cacheFolderConflict() compares resolved paths
 * and reports the first of the other application folders that a clean-up would take along. Errors
 * come back as results or log lines, through error codes.
 */
#include "shell/cache_folder.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "platform/app_folders.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

// A folder that cannot be read counts as not empty, so markCacheFolder() refuses it.
bool isEmptyFolder(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && fs::is_empty(folder, error) && !error;
}

// The path as it resolves on disk, links and ".." included, as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::weakly_canonical(fs::absolute(path, error), error);
    // When the disk cannot resolve the path, "." and ".." are still folded by text alone.
    return error ? path.lexically_normal() : out;
}

// True when `inner` is `outer` or lies below it.
bool within(const fs::path& inner, const fs::path& outer) {
    // Goes component by component, not by characters: "/a/bc" shares the text "/a/b" but is not
    // below that folder.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

}  // namespace

bool markCacheFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path mark = folder / kCacheMarkFile;
    if (fs::exists(mark, error))
        return true;
    // A folder with content and no mark belongs to someone else; marking it would let the next
    // clean-up empty it.
    if (fs::exists(folder, error) && !isEmptyFolder(folder))
        return false;
    fs::create_directories(folder, error);
    if (error) {
        log::warning("Cannot create the cache folder " + folder.string() + ": " + error.message());
        return false;
    }
    std::ofstream out(mark);
    out << "korvel's temporary cache: emptied by the application at each start\n";
    return static_cast<bool>(out);
}

CacheCleanResult cleanCacheFolder(const fs::path& folder) {
    std::error_code error;
    // The status is that of the path itself: a cache path that is a link is no directory here and
    // ends as Unmarked.
    const auto status = fs::symlink_status(folder, error);
    if (!fs::exists(status))
        return CacheCleanResult::Missing;
    if (!fs::is_directory(status) ||
        !fs::is_regular_file(fs::symlink_status(folder / kCacheMarkFile, error))) {
        log::warning("The cache folder " + folder.string() +
                     " was not made by korvel; it is left as it is");
        return CacheCleanResult::Unmarked;
    }
    // Listed first: the folder is not changed while it is read.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() != kCacheMarkFile)
            entries.push_back(it->path());
    if (error) {
        log::warning("Cannot read the cache folder " + folder.string() + ": " + error.message());
        return CacheCleanResult::Failed;
    }
    bool failed = false;
    // One entry that cannot be removed does not stop the others; it only turns the final result
    // into Failed.
    for (const fs::path& entry : entries) {
        // remove_all takes a link for itself: what it points to is never touched.
        fs::remove_all(entry, error);
        if (error) {
            log::warning("Cannot remove " + entry.string() + " from the cache: " + error.message());
            failed = true;
        }
    }
    return failed ? CacheCleanResult::Failed : CacheCleanResult::Cleaned;
}

std::optional<std::string> cacheFolderConflict(const AppFolders& folders) {
    const fs::path cache = resolved(folders.temporaryCachePath);
    const struct {
        const char* what;
        fs::path folder;
    } others[] = {
        {"data", folders.persistentDataPath},
        {"settings", folders.settingsFile.parent_path()},
        {"contacts", folders.contactsFolder},
    };
    for (const auto& other : others) {
        if (other.folder.empty())
            continue;
        // Only this direction is a conflict: with the cache at "/d", data at "/d/data" is refused,
        // while a cache at "/d/cache" inside data at "/d" passes.
        if (within(resolved(other.folder), cache))
            return "the cache folder " + folders.temporaryCachePath.string() + " holds the " +
                   other.what + " folder " + other.folder.string() +
                   ", which its clean-up would wipe";
    }
    return std::nullopt;
}

}  // namespace korvel
