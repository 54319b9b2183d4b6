/*
 * Runs the built korvel as a child process, once per case, and checks its exit status and its
 * output. Each case adds its own arguments to a common headless command line whose folders lie in
 * one temporary folder. The output of a run goes to a log file, which is read back to count the
 * complaints.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "platform/files.h"

namespace korvel::testing {
namespace {

// Empty when the variable is not set; the test checks for that first, before it builds a program
// path from it.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// One run: `says` must occur exactly once in what it prints.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is the test's folder
    int status;
    const char* says;
};

// korvel's exit status tells a script what went wrong: 2 for a bad argument, 1 for a file it was
// asked to write and could not; each with one line that says so.
TEST(KorvelExitStatus, BadArgumentsAndUnwritableOutputsEachGiveOneLineAndTheirStatus) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    TempFolder dir("korvel-exit-test");
    // A plain file stands where a folder would be needed, so nothing can be created below it,
    // whatever rights the user has. Permission bits would not stop root.
    writeFileAtomic(dir.path() / "blocker", std::string("a file, not a folder"));
    std::filesystem::create_directories(dir.path() / "empty");
    const std::string unwritable = (dir.path() / "blocker" / "out").string();
    // The cases with an unwritable output ask for two frames, so that the run ends by itself and
    // gets as far as writing.
    const ExitCase cases[] = {
        {"missing targets", {"--targets", "{dir}/nowhere"}, 2, "--targets"},
        {"empty targets", {"--targets", "{dir}/empty"}, 2, "--targets"},
        {"missing content", {"--content", "{dir}/nowhere"}, 2, "--content"},
        {"unknown screen", {"--screen", "MODE_Inconnu"}, 2, "MODE_Inconnu"},
        {"cache folder that is the data folder", {"--cache-dir", "{dir}/data"}, 2, "cache folder"},
        {"cache folder that holds the settings folder",
         {"--cache-dir", "{dir}", "--config-dir", "{dir}/config"},
         2,
         "cache folder"},
        {"unwritable screenshot",
         {"--frames", "2", "--screenshot", unwritable + ".png"},
         1,
         "out.png"},
        {"unwritable scene dump",
         {"--frames", "2", "--dump-scene", unwritable + ".json"},
         1,
         "out.json"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {(buildDir() / "src/app/korvel").string(),
                                         "--headless",
                                         "--server",
                                         "http://127.0.0.1:1/",
                                         "--size",
                                         "64x48",
                                         "--fixed-step",
                                         "0.05",
                                         "--data-dir",
                                         (dir.path() / "data").string(),
                                         "--cache-dir",
                                         (dir.path() / "cache").string(),
                                         "--config-dir",
                                         (dir.path() / "config").string()};
        // Case arguments follow the common ones and may repeat them: the second --cache-dir has to
        // win for the cache folder cases to work. The copy is changed, not the table; 5 is the
        // length of "{dir}", and only its first occurrence is replaced.
        for (std::string arg : c.args) {
            if (const auto at = arg.find("{dir}"); at != std::string::npos)
                arg.replace(at, 5, dir.path().string());
            args.push_back(arg);
        }
        const auto log = dir.path() / "korvel.log";
        // A wrong status does not end the loop, so the remaining cases still run.
        EXPECT_EQ(runProgram(args, log), c.status);
        const std::string output = readFileText(log).value_or("");
        std::size_t errors = 0;
        for (std::size_t at = output.find(c.says); at != std::string::npos;
             at = output.find(c.says, at + 1))
            ++errors;
        EXPECT_EQ(errors, 1u) << output;
        // A bad argument must be the only thing printed. With status 1 the program has already
        // been running and may have logged other lines.
        if (c.status == 2) {
            EXPECT_EQ(lineCount(output), 1u) << output;
        }
    }
}

}  // namespace
}  // namespace korvel::testing
