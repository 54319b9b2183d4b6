#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvel {

struct AppFolders;

// The temporary cache folder is wiped by the splash. Only a folder korvel created, or found
// empty, is ever wiped: such a folder holds this mark file. A wrong --cache-dir (a user's folder,
// the data folder) is never emptied.
inline constexpr const char* kCacheMarkFile = ".korvel-cache";

// At start, before the folders are created: a missing or empty cache folder is created and
// marked. Returns whether the folder carries the mark.
bool markCacheFolder(const std::filesystem::path& folder);

enum class CacheCleanResult { Missing, Cleaned, Unmarked, Failed };

// Removes everything inside a marked cache folder but the mark; links are removed, never
// followed. A missing folder is fine; an unmarked one is left alone with a warning.
CacheCleanResult cleanCacheFolder(const std::filesystem::path& folder);

// Why these folders cannot run: the cache folder is, or holds, the data, settings or contacts
// folder, which a clean-up would wipe. Empty when they are apart.
std::optional<std::string> cacheFolderConflict(const AppFolders& folders);

}  // namespace korvel
