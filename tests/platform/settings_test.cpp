/*
 * Checks the settings store kept in a JSON file: typed values, saving, recovery from unreadable
 * content and survival of a killed process. Changes live in memory until a save or until the store
 * is destroyed, so the tests open a second store on the same path to see what reached the disk.
 * The last test forks a child that saves in a loop, kills it and reads the file from the parent.
 */
#include "platform/json/json_file_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/files.h"
#include "support/log_capture.h"
#include "temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempFolder;

TEST(JsonFileSettings, ValuesKeepTheirTypeAndSurviveASave) {
    TempFolder temp;
    // The test does not create the subfolder itself, so saving has to.
    const fs::path file = temp / "korvel" / "settings.json";
    {
        JsonFileSettings settings(file);
        EXPECT_FALSE(settings.hasKey("PermissionsDone"));
        EXPECT_EQ(settings.getInt("PermissionsDone", 7), 7);
        settings.setInt("PermissionsDone", 1);
        settings.setInt("firstTime", 1);
        settings.setFloat("volume", 0.25f);
        settings.setString("server", "https://content.example/");
        settings.setString("quote", "a \"b\"\n");
        ASSERT_TRUE(settings.save());
    }
    // The first store is closed by now, so these values can only come from the file.
    JsonFileSettings settings(file);
    EXPECT_EQ(settings.getInt("PermissionsDone"), 1);
    EXPECT_FLOAT_EQ(settings.getFloat("volume"), 0.25f);
    EXPECT_EQ(settings.getString("server"), "https://content.example/");
    EXPECT_EQ(settings.getString("quote"), "a \"b\"\n");
    // Another type than the stored one reads as the default.
    EXPECT_EQ(settings.getInt("volume", -1), -1);
    EXPECT_FLOAT_EQ(settings.getFloat("firstTime", 2.5f), 2.5f);
    EXPECT_EQ(settings.getString("firstTime", "none"), "none");

    settings.deleteKey("firstTime");
    EXPECT_FALSE(settings.hasKey("firstTime"));
    settings.deleteAll();
    EXPECT_FALSE(settings.hasKey("server"));
}

TEST(JsonFileSettings, UnsavedChangesAreWrittenWhenTheStoreCloses) {
    TempFolder temp;
    {
        JsonFileSettings settings(temp / "settings.json");
        settings.setInt("PermissionsDone", 1);
    }
    EXPECT_EQ(JsonFileSettings(temp / "settings.json").getInt("PermissionsDone"), 1);
}

TEST(JsonFileSettings, ACorruptFileIsLoggedAndReadAsEmpty) {
    TempFolder temp;
    // Besides broken text this includes valid JSON of the wrong shape: an array instead of an
    // object, and a nested object where a plain value belongs.
    const std::string contents[] = {"{\"firstTime\": 1", "[1,2]", "\x89PNG garbage", "",
                                    "{\"firstTime\": {\"nested\": true}}"};
    for (const auto& content : contents) {
        // The temporary stream is closed at the end of the statement, so the content is on file
        // before the store opens it.
        std::ofstream(temp / "settings.json", std::ios::binary) << content;
        LogCapture log;
        JsonFileSettings settings(temp / "settings.json");
        EXPECT_FALSE(settings.hasKey("firstTime")) << content;
        EXPECT_EQ(settings.getInt("firstTime", 0), 0);
        // The store stays usable after bad content, and its save replaces the unreadable file.
        settings.setInt("firstTime", 1);
        EXPECT_TRUE(settings.save());
        EXPECT_EQ(JsonFileSettings(temp / "settings.json").getInt("firstTime"), 1);
    }
}

// A process killed at any moment of its saves leaves either an old or a new version.
TEST(JsonFileSettings, AKilledWriterNeverLeavesATornFile) {
    TempFolder temp;
    const fs::path file = temp / "settings.json";
    {
        JsonFileSettings initial(file);
        initial.setInt("version", 0);
        initial.setString("payload", std::string(20000, 'a'));
        ASSERT_TRUE(initial.save());
    }
    // The payload's length and letter both follow from the version: version 27 means 20027 times
    // 'b'. A file mixing two saves, or cut short, would break that relation.
    for (int round = 0; round < 12; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            JsonFileSettings settings(file);
            // The child never leaves this loop by itself in normal running, so it cannot go on
            // into the parent's checks below.
            for (int version = 1;; ++version) {
                settings.setInt("version", version);
                settings.setString("payload", std::string(20000 + version, 'a' + version % 26));
                settings.save();
                // Sent only after save has returned, so each byte the parent reads stands for one
                // finished save.
                const char tick = 1;
                if (::write(pipeFds[1], &tick, 1) != 1)
                    ::_exit(0);
            }
        }
        ::close(pipeFds[1]);
        // Let the writer finish a few saves, then kill it in the middle of the next ones.
        char tick = 0;
        // Waits for 1 to 4 saves depending on the round, which varies the moment of the kill. The
        // parent has closed its writing end, so a child that died early makes the read return 0
        // and fail instead of blocking.
        for (int i = 0; i < 1 + round % 4; ++i)
            ASSERT_EQ(::read(pipeFds[0], &tick, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);

        LogCapture log;
        JsonFileSettings settings(file);
        // The default of -1 marks a missing version; the assertion after it stops before that
        // value is used to build the expected payload.
        const int version = settings.getInt("version", -1);
        ASSERT_GE(version, 0) << "round " << round << ": " << log.text();
        EXPECT_EQ(settings.getString("payload"), std::string(20000 + version, 'a' + version % 26));
        // Whatever an interrupted save leaves behind must not make the next start report damage.
        EXPECT_EQ(log.count(log::Level::Warning), 0u) << log.text();
    }
}

}  // namespace
}  // namespace korvel
