/*
 * Checks the application log from outside: log lines go through the global log functions while an
 * AppLog object is alive, then the test reads back the log file and a temporary stream standing in
 * for the terminal. The tests cover what each output keeps of a line, the file's permissions, the
 * rotation between runs, the refusal of an unusable path and the default location. Each AppLog is
 * destroyed before its outputs are read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/app_log.h"
#include "app/temp_folder.h"
#include "platform/files.h"

namespace korvel {
namespace {

// Reads at most 4096 bytes from the start of the stream and cuts the string to what was really
// read, so a longer session would be truncated here and the line count below would be wrong.
std::string readAll(std::FILE* stream) {
    std::rewind(stream);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    return text;
}

// The lines a short session writes, with what the terminal and the file must hold of each.
void writeSession() {
    log::info("detected new Marker: demo-complet");
    log::info("init debug 0");
    log::debug("Screenshot written to shots/shot-0000.png");
    log::info("<color=yellow>OnTracking</color>----<color=green> Found </color>");
    log::warning("No Permission");
    log::warning("No Permission");
    log::error("\nFailed to register pixel format: RGB888\n");
}

TEST(AppLog, TheFileHoldsEveryLineAsWrittenAndTheTerminalWhatAPersonReads) {
    TempFolder dir("korvel-app-log");
    const auto file = dir.path() / "state/korvel/korvel.log";
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        // The AppLog lives only in this block, so its destructor has run before either output is
        // read.
        AppLog log(file, {}, terminal);
        EXPECT_EQ(log.file(), file);
        writeSession();
    }
    const std::string shown = readAll(terminal);
    std::fclose(terminal);
    const std::string written = readFileText(file).value_or("");
    for (const char* line :
         {"[info] detected new Marker: demo-complet\n", "[info] init debug 0\n",
          "[debug] Screenshot written to shots/shot-0000.png\n",
          "[info] <color=yellow>OnTracking</color>----<color=green> Found </color>\n",
          "[warning] No Permission\n", "[error] \nFailed to register pixel format: RGB888\n\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    }
    // Each line starts with its UTC time, e.g. "2026-12-25T07:40:01.250Z [info] ".
    EXPECT_EQ(written.find("Z [info] detected new Marker"), 23u) << written;
    EXPECT_EQ(written[4], '-');
    EXPECT_EQ(written[10], 'T');

    // Position 0 means that the terminal line starts with its level, without the time that the
    // file puts in front.
    EXPECT_EQ(shown.find("[info] detected new Marker: demo-complet\n"), 0u) << shown;
    EXPECT_EQ(shown.find("init debug"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("shot-0000"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("OnTracking"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[error] Failed to register pixel format: RGB888\n"), std::string::npos)
        << shown;
    std::size_t lines = 0;
    for (char c : shown)
        lines += c == '\n';
    // The seven calls of the session leave three lines: the marker, one "No Permission" for the
    // two in a row, and the error without its surrounding newlines.
    EXPECT_EQ(lines, 3u) << shown;

    // Owner only: the log holds addresses and the device's identifier.
    struct stat info {};
    // The mask 0777 drops the file type bits of st_mode, leaving the permissions to compare.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AppLog, ANewRunKeepsThePreviousLogAsDotOne) {
    TempFolder dir("korvel-app-log");
    const auto file = dir.path() / "korvel.log";
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    // The second run moves "first run" to korvel.log.1; the third replaces that with "second run",
    // so "first run" is gone and no korvel.log.2 appears.
    for (const char* run : {"first run", "second run", "third run"}) {
        AppLog log(file, {}, terminal);
        log::info(run);
    }
    std::fclose(terminal);
    const std::string current = readFileText(file).value_or("");
    const std::string previous = readFileText(dir.path() / "korvel.log.1").value_or("");
    EXPECT_NE(current.find("third run"), std::string::npos) << current;
    EXPECT_EQ(current.find("second run"), std::string::npos) << current;
    EXPECT_NE(previous.find("second run"), std::string::npos) << previous;
    EXPECT_EQ(previous.find("first run"), std::string::npos) << previous;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "korvel.log.2"));
}

TEST(AppLog, AFileThatCannotBeWrittenIsRefusedWithItsPath) {
    TempFolder dir("korvel-app-log");
    // A regular file where the parent folder should be makes the path impossible to create
    // whatever the user's rights, which a read-only folder would not do for root.
    writeFileAtomic(dir.path() / "blocker", std::string("a file, not a folder"));
    const auto file = dir.path() / "blocker/korvel.log";
    try {
        AppLog log(file, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // The previous sink is in place: this line is not lost.
    log::info("after the refusal");
}

// Sets an environment variable for the scope of a test.
class ScopedVariable {
  public:
    // A null value unsets the variable. The old value is copied because a later setenv may
    // invalidate the pointer that getenv returned.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name))
            before_ = before;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object, as the literals used here do.
    const char* name_;
    std::optional<std::string> before_;
};

TEST(AppLog, TheDefaultFileIsInTheXdgStateFolder) {
    const struct {
        const char* state;
        const char* file;
    } cases[] = {
        {"/srv/state", "/srv/state/korvel/korvel.log"},
        // Unset or relative: the XDG fallback in the home folder.
        {nullptr, "/home/ana/.local/state/korvel/korvel.log"},
        {"relative/state", "/home/ana/.local/state/korvel/korvel.log"},
    };
    ScopedVariable home("HOME", "/home/ana");
    for (const auto& c : cases) {
        // Restored at the end of each pass, so no case sees the value of the one before.
        ScopedVariable state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(defaultLogFile(), c.file) << (c.state ? c.state : "unset");
    }
}

}  // namespace
}  // namespace korvel
