/*
 * Checks where the application's folders end up for given environment variables and command-line
 * overrides, and that creating them is a separate step. Each test points variables into a
 * temporary folder through a guard object that restores them, then compares the computed paths.
 * The environment belongs to the whole process, so these tests must not run in parallel threads of
 * one process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/xdg/xdg_folders.h"
#include "support/log_capture.h"
#include "temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempFolder;

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
  public:
    // Runs also when an ASSERT leaves the test early, so later tests in the process still find the
    // old environment.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first call for a name saves its value; a second one would otherwise record the
        // test's own value as the old one.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            // nullopt records a variable that was not set, which differs from one set to an empty
            // string and is restored with unsetenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(XdgFolders, FoldersFollowTheXdgVariables) {
    TempFolder temp;
    Environment env;
    env.set("HOME", temp.path().string());
    env.set("XDG_DATA_HOME", (temp / "data").string());
    env.set("XDG_CACHE_HOME", (temp / "cache").string());
    env.set("XDG_CONFIG_HOME", (temp / "config").string());

    const AppFolders folders = xdgAppFolders();
    EXPECT_EQ(folders.persistentDataPath, temp / "data" / "korvel");
    EXPECT_EQ(folders.temporaryCachePath, temp / "cache" / "korvel");
    EXPECT_EQ(folders.settingsFile, temp / "config" / "korvel" / "settings.json");
    EXPECT_EQ(folders.contactsFolder, temp / "data" / "contacts" / "korvel");
    EXPECT_EQ(folders.streamingAssetsPath.filename(), "assets");
    // Nothing is created until asked.
    EXPECT_FALSE(fs::exists(temp / "data"));
}

TEST(XdgFolders, UnsetOrRelativeVariablesFallBackToTheHomeFolder) {
    TempFolder temp;
    Environment env;
    env.set("HOME", temp.path().string());
    // Three ways for a variable to be unusable: unset, relative and empty. Each falls back to its
    // own default under HOME.
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CACHE_HOME", "relative/cache");
    env.set("XDG_CONFIG_HOME", "");

    const AppFolders folders = xdgAppFolders();
    EXPECT_EQ(folders.persistentDataPath, temp / ".local" / "share" / "korvel");
    EXPECT_EQ(folders.temporaryCachePath, temp / ".cache" / "korvel");
    EXPECT_EQ(folders.settingsFile, temp / ".config" / "korvel" / "settings.json");
    EXPECT_EQ(folders.contactsFolder, temp / ".local" / "share" / "contacts" / "korvel");
}

TEST(XdgFolders, CommandLineFoldersWinAndAreCreatedForTheOwnerOnly) {
    TempFolder temp;
    Environment env;
    // A decoy: the overrides must win over it, and the check further down shows that it is not
    // even created.
    env.set("XDG_DATA_HOME", (temp / "unused").string());
    FolderOverrides overrides;
    overrides.dataDir = temp / "d";
    overrides.cacheDir = temp / "c";
    overrides.assetsDir = temp / "a";
    overrides.configDir = temp / "cfg";
    overrides.contactsDir = temp / "vdir";

    const AppFolders folders = xdgAppFolders(overrides);
    EXPECT_EQ(folders.persistentDataPath, temp / "d");
    EXPECT_EQ(folders.temporaryCachePath, temp / "c");
    EXPECT_EQ(folders.streamingAssetsPath, temp / "a");
    EXPECT_EQ(folders.settingsFile, temp / "cfg" / "settings.json");
    EXPECT_EQ(folders.contactsFolder, temp / "vdir");

    ASSERT_TRUE(createAppFolders(folders));
    for (const fs::path& folder : {temp / "d", temp / "c", temp / "vdir"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        // The mask drops the file-type bits that st_mode also holds and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(fs::exists(temp / "unused"));

    // A folder cannot be made below a regular file. Writing that file needs `d` to exist, so this
    // part relies on the folders created above.
    overrides.dataDir = temp / "d" / "settings.json" / "x";
    ASSERT_TRUE(std::ofstream(temp / "d" / "settings.json").good());
    LogCapture log;
    EXPECT_FALSE(createAppFolders(xdgAppFolders(overrides)));
    EXPECT_TRUE(log.contains(log::Level::Error, "settings.json")) << log.text();
}

}  // namespace
}  // namespace korvel
