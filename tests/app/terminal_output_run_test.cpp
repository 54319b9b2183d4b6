/*
 * Runs the built korvel program headless through a scripted session and compares what it printed
 * with the log file it wrote. KorvelOutput prepares the settings and the script, run() starts the
 * program and returns its terminal text, and fileEntriesAsTerminalLines passes the log file
 * through terminalLogLine so that both sides become comparable lists of lines. The log of the
 * default run has to be read before the verbose run starts, since that run writes a new korvel.log
 * and keeps the old one as korvel.log.1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "app/terminal_log_sink.h"
#include "platform/files.h"

namespace korvel::testing {
namespace {

// Empty when the variable is not set; SetUp stops the test in that case, before a path is built
// from it.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, and it is added again so that the lines equal those of
    // terminalLogLine, which end in one.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

// The log file's entries as the terminal shows them verbose: each entry starts with its time
// and level, and a message may go on over several lines.
std::vector<std::string> fileEntriesAsTerminalLines(const std::string& file) {
    // The match includes the space after the level, so cutting off its length leaves exactly the
    // message. The group captures the level's name.
    static const std::regex head(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[(debug|info|warning|error)\] )");
    struct Entry {
        log::Level level;
        std::string message;
    };
    std::vector<Entry> entries;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, head)) {
            const std::string name = match[1];
            // The pattern admits four names only, so what is left at the end of the chain is
            // "error".
            const log::Level level = name == "debug"     ? log::Level::Debug
                                     : name == "info"    ? log::Level::Info
                                     : name == "warning" ? log::Level::Warning
                                                         : log::Level::Error;
            entries.push_back({level, line.substr(match.length())});
        } else if (!entries.empty()) {
            // A line without a head belongs to the entry before it. The newline is put back here,
            // and terminalLogLine later joins the parts with a space, as it does for the terminal.
            // Lines ahead of the first head are dropped.
            entries.back().message += "\n" + line;
        }
    }
    std::vector<std::string> lines;
    for (const Entry& e : entries)
        lines.push_back(terminalLogLine(e.level, e.message));
    return lines;
}

// The demo session: the marker with every placeable layer recognised, tracked, lost, found
// again, moved and closed, its statistics sent.
constexpr const char* kDemoSession =
    "0.5 recognise demo-complet Affiche complète\n"
    "1 found\n"
    "3.5 pose 4 24 -3 80 190 0\n"
    "5 lost\n"
    "6 found\n"
    "6.5 pose 0 26 0 90 180 0\n"
    "9 press cancelButton\n";

class KorvelOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
        std::filesystem::create_directories(dir_.path() / "config");
        // firstTime 1 is the value a first launch leaves behind once the terms are accepted, so
        // the session starts without them.
        writeFileAtomic(dir_.path() / "config/settings.json", std::string(R"({"firstTime":1})"));
        writeFileAtomic(dir_.path() / "session.script", std::string(kDemoSession));
    }

    // Runs the session with korvel's own korvel-server; the terminal's text.
    std::string run(std::vector<std::string> extra) {
        const auto content = buildDir() / "sample-content";
        // 220 frames of 0.05 s make 11 s, two seconds more than the script's last command at 9 s,
        // which leaves time for the closing and the statistics.
        std::vector<std::string> args = {(buildDir() / "src/app/korvel").string(),
                                         "--headless",
                                         "--screen",
                                         "MODE_RA_AUTO",
                                         "--content",
                                         content.string(),
                                         "--ar-script",
                                         (dir_.path() / "session.script").string(),
                                         "--targets",
                                         (content / "targets").string(),
                                         "--fixed-step",
                                         "0.05",
                                         "--frames",
                                         "220",
                                         "--size",
                                         "160x120",
                                         "--data-dir",
                                         (dir_.path() / "data").string(),
                                         "--cache-dir",
                                         (dir_.path() / "cache").string(),
                                         "--config-dir",
                                         (dir_.path() / "config").string(),
                                         "--contacts-dir",
                                         (dir_.path() / "contacts").string()};
        // Extra options go after the fixed ones, so a test can add a switch such as --verbose
        // without repeating the list.
        args.insert(args.end(), extra.begin(), extra.end());
        const auto terminal = dir_.path() / "terminal.txt";
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failed run the text is still returned, and the message shows it.
        EXPECT_EQ(runProgram(args, terminal), 0) << readFileText(terminal).value_or("");
        return readFileText(terminal).value_or("");
    }

    std::string logFile() const {
        return readFileText(dir_.path() / "state/korvel/korvel.log").value_or("");
    }

    // One folder serves all runs of a test, so a second run finds the log of the first and can set
    // it aside.
    TempFolder dir_{"korvel-output-test"};
};

TEST_F(KorvelOutput, TheTerminalShowsTheMilestonesAndTheFileEveryLine) {
    const std::string plain = run({});
    const std::vector<std::string> lines = linesOf(plain);
    // A ceiling and not an exact count: the default output has to stay short enough for a person
    // to read.
    EXPECT_LE(lines.size(), 40u) << plain;
    EXPECT_EQ(plain.find("<color"), std::string::npos) << plain;
    for (const char* milestone : {"[info] korvel-server started at http://127.0.0.1:",
                                  "[info] detected new Marker: demo-complet\n",
                                  "[info] Content placed on marker demo-complet: ",
                                  "[info] TargetDeleted\n", "[info] ##### Send stat complete!\n"}) {
        EXPECT_NE(plain.find(milestone), std::string::npos) << milestone << " in\n" << plain;
    }
    for (const char* detail :
         {"init debug", "loadImage debug", "JSON = ", "applicationID", "GET /"})
        EXPECT_EQ(plain.find(detail), std::string::npos) << detail << " in\n" << plain;
    // Every terminal line is a line of the log file.
    const std::vector<std::string> written = fileEntriesAsTerminalLines(logFile());
    for (const std::string& line : lines) {
        // The one explained warning is the only line the terminal words its own way.
        if (line.starts_with("[warning] No Permission"))
            continue;
        // Looks for the whole line, prefix and newline included, anywhere in the file; order is
        // checked only for the verbose run below.
        EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line;
    }
    // The same kinds of detail that were absent from the terminal must be in the file, which also
    // keeps the colour tags as they were logged.
    for (const char* detail : {"init debug 0", "loadImage debug 2  URL =", "JSON = {",
                               "\"applicationID\":", "<color=yellow>OnTracking</color>"})
        EXPECT_NE(logFile().find(detail), std::string::npos) << detail;

    // Verbose, the terminal shows every line the file holds, in the same order.
    const std::string previous = logFile();
    const std::string verbose = run({"--verbose"});
    EXPECT_EQ(linesOf(verbose), fileEntriesAsTerminalLines(logFile()));
    // Guards against a default run that already prints nearly everything: with 20 lines by
    // default, verbose would need at least 41.
    EXPECT_GT(linesOf(verbose).size(), lines.size() * 2);
    // The previous run's log is kept beside it.
    EXPECT_EQ(readFileText(dir_.path() / "state/korvel/korvel.log.1").value_or(""), previous);
}

}  // namespace
}  // namespace korvel::testing
