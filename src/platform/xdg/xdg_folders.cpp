/*
 * Works out where the application keeps its files and creates the writable folders. A location
 * comes from its override if one is given, else from an XDG variable, else from the home folder.
 * The assets are looked up around the executable instead.
 */
#include "platform/xdg/xdg_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/core/log.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

fs::path homeFolder() {
    // Accepted only as an absolute path, so an empty or relative HOME falls through to the user
    // database, and without an entry there to the temporary folder.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return fs::temp_directory_path();
}

// The variable when it holds an absolute path; relative values are invalid by the XDG rules.
fs::path xdgBase(const char* variable, const fs::path& fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return homeFolder() / fallback;
}

fs::path executableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

// "assets" beside the executable (a build folder), else where an installed korvel keeps them,
// "PREFIX/share/korvel/assets" for "PREFIX/bin/korvel".
fs::path assetsFolder() {
    const fs::path beside = executableFolder() / "assets";
    const fs::path installed = executableFolder().parent_path() / "share/korvel/assets";
    std::error_code ec;
    // For /usr/bin/korvel the candidates are /usr/bin/assets and /usr/share/korvel/assets. When
    // neither exists the first is returned, so the result may name a missing folder.
    return !fs::is_directory(beside, ec) && fs::is_directory(installed, ec) ? installed : beside;
}

}  // namespace

AppFolders xdgAppFolders(const FolderOverrides& overrides) {
    const fs::path dataHome = xdgBase("XDG_DATA_HOME", ".local/share");
    AppFolders folders;
    folders.persistentDataPath = overrides.dataDir.value_or(dataHome / "korvel");
    folders.temporaryCachePath =
        overrides.cacheDir.value_or(xdgBase("XDG_CACHE_HOME", ".cache") / "korvel");
    folders.streamingAssetsPath = overrides.assetsDir.value_or(assetsFolder());
    // An override replaces the whole folder, with no "korvel" added: a configDir of /tmp/a gives
    // /tmp/a/settings.json.
    folders.settingsFile =
        overrides.configDir.value_or(xdgBase("XDG_CONFIG_HOME", ".config") / "korvel") /
        "settings.json";
    folders.contactsFolder = overrides.contactsDir.value_or(dataHome / "contacts" / "korvel");
    return folders;
}

bool createAppFolders(const AppFolders& folders) {
    bool ok = true;
    for (const fs::path& folder :
         {folders.persistentDataPath, folders.temporaryCachePath, folders.contactsFolder}) {
        std::error_code ec;
        const bool created = fs::create_directories(folder, ec);
        // A folder that already exists gives neither an error nor `created`, so its permissions
        // stay as they are. One failure does not keep the remaining folders from being tried.
        if (ec) {
            log::error("Cannot create the folder " + folder.string() + ": " + ec.message());
            ok = false;
        } else if (created) {
            ::chmod(folder.c_str(), S_IRWXU);
        }
    }
    return ok;
}

}  // namespace korvel
