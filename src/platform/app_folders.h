#pragma once

#include <filesystem>
#include <optional>

namespace korvel {

// The application's folders. Tests always point them into a fresh temporary folder.
struct AppFolders {
    std::filesystem::path persistentDataPath;   // stats, vCards, language data, device id
    std::filesystem::path temporaryCachePath;   // downloads that may be deleted at any time
    std::filesystem::path streamingAssetsPath;  // files packaged with the application
    std::filesystem::path settingsFile;
    std::filesystem::path contactsFolder;  // vdir of the contacts added by the application
};

// Replacements given on the command line (--data-dir, --cache-dir, ...).
struct FolderOverrides {
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> cacheDir;
    std::optional<std::filesystem::path> assetsDir;
    std::optional<std::filesystem::path> configDir;  // holds settings.json
    std::optional<std::filesystem::path> contactsDir;
};

}  // namespace korvel
