/*
 * Tries the guards that keep cache cleaning away from a user's files, on real folders and links
 * under a TempDir. markCacheFolder leaves a mark file in a folder it creates or finds empty, and
 * cleanCacheFolder does not touch a folder without that mark. cacheFolderConflict works on the
 * configured paths instead, and refuses a cache whose cleaning would reach the data, settings or
 * contacts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/app_folders.h"
#include "server/server_harness.h"
#include "shell/cache_folder.h"
#include "support/log_capture.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
using korvel::server::testing::TempDir;

TEST(CacheFolder, OnlyAFolderKorvelCreatedOrFoundEmptyIsMarked) {
    TempDir temp;
    EXPECT_TRUE(markCacheFolder(temp / "new")) << "created";
    EXPECT_TRUE(fs::exists(temp / "new" / kCacheMarkFile));
    fs::create_directories(temp / "empty");
    EXPECT_TRUE(markCacheFolder(temp / "empty")) << "found empty";
    // By now the folder holds the mark and is no longer empty, so it is the mark that makes the
    // second call succeed.
    EXPECT_TRUE(markCacheFolder(temp / "empty")) << "marked already";
    fs::create_directories(temp / "user");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next call.
    std::ofstream(temp / "user" / "thesis.odt") << "years of work";
    EXPECT_FALSE(markCacheFolder(temp / "user"));
    EXPECT_FALSE(fs::exists(temp / "user" / kCacheMarkFile));
}

TEST(CacheFolder, AnUnmarkedFolderIsLeftAloneWithAWarning) {
    TempDir temp;
    LogCapture log;
    fs::create_directories(temp / "user" / "photos");
    std::ofstream(temp / "user" / "photos" / "a.jpg") << "jpeg";
    EXPECT_EQ(cleanCacheFolder(temp / "user"), CacheCleanResult::Unmarked);
    EXPECT_TRUE(fs::exists(temp / "user" / "photos" / "a.jpg"));
    EXPECT_TRUE(log.contains(log::Level::Warning, "left as it is")) << log.text();
    // A folder that does not exist has its own result, apart from one that exists without a mark.
    EXPECT_EQ(cleanCacheFolder(temp / "absent"), CacheCleanResult::Missing);
}

TEST(CacheFolder, AMarkThatIsALinkDoesNotCount) {
    TempDir temp;
    fs::create_directories(temp / "cache");
    std::ofstream(temp / "elsewhere") << "x";
    // fs::exists follows links and would find this mark, so the check has to look at the link
    // itself.
    fs::create_symlink(temp / "elsewhere", temp / "cache" / kCacheMarkFile);
    std::ofstream(temp / "cache" / "file") << "x";
    EXPECT_EQ(cleanCacheFolder(temp / "cache"), CacheCleanResult::Unmarked);
    EXPECT_TRUE(fs::exists(temp / "cache" / "file"));
}

TEST(CacheFolder, ACacheThatIsOrHoldsTheDataSettingsOrContactsFolderIsRefused) {
    TempDir temp;
    fs::create_directories(temp / "home" / "data");
    // Only the cache path varies. The settings are given as a file, so the folder to protect is
    // its parent, home/config.
    const auto folders = [&](fs::path cache) {
        AppFolders f;
        f.persistentDataPath = temp / "home" / "data";
        f.settingsFile = temp / "home" / "config" / "settings.json";
        f.contactsFolder = temp / "home" / "contacts";
        f.temporaryCachePath = std::move(cache);
        return f;
    };
    // A second name for home: comparing the paths as text would miss that they are the same
    // folder.
    fs::create_directory_symlink(temp / "home", temp / "alias");
    // A cache inside the data folder is allowed, since cleaning it leaves the rest of the data
    // alone. The reverse is refused: home and temp.path() both hold the protected folders.
    // "home/cache/.." means home although home/cache is not created here, and "data/." means data.
    const struct {
        fs::path cache;
        bool refused;
    } cases[] = {
        {temp / "home" / "cache", false},
        {temp / "cache", false},
        {temp / "home" / "data" / "cache", false},
        {temp / "home" / "data", true},
        {temp / "home" / "data" / ".", true},
        {temp / "home", true},
        {temp / "home" / "config", true},
        {temp / "home" / "contacts", true},
        {temp / "home" / "cache" / "..", true},
        {temp / "alias", true},
        {temp.path(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache.string());
        const auto conflict = cacheFolderConflict(folders(c.cache));
        EXPECT_EQ(conflict.has_value(), c.refused) << conflict.value_or("");
    }
}

}  // namespace
}  // namespace korvel::testing
