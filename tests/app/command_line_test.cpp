/*
 * Checks how parseCommandLine turns a list of arguments, given without the program's name, into
 * one of several results: options to run with, a request for help or for the version, or an error
 * with a message. The tests of accepted arguments go through one helper that unwraps the options
 * and reports an unexpected error. The tests of help, version and bad arguments look at the
 * variant itself. Nothing here starts the program or touches a file, so each result depends on the
 * argument list alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"

namespace korvel {
namespace {

// Unwraps the options of arguments that should be accepted. ADD_FAILURE marks the test as failed
// without ending it, so on an error the caller goes on with default options and its own checks may
// fail as well; the parser's message is the one to read first.
AppOptions parsed(const std::vector<std::string>& args) {
    const CommandLine result = parseCommandLine(args);
    // Callers pass arguments that start a run: a help or version request is no error and would
    // come back as plain defaults.
    if (const auto* error = std::get_if<CommandLineError>(&result))
        ADD_FAILURE() << error->message;
    // std::get throws when the variant holds something else, hence the test before it.
    return std::holds_alternative<AppOptions>(result) ? std::get<AppOptions>(result) : AppOptions{};
}

// An empty list is valid and leaves each field at its default.
TEST(CommandLine, DefaultsRunTheSimulatedCameraInAWindow) {
    const AppOptions o = parsed({});
    EXPECT_TRUE(o.serverUrl.empty());
    EXPECT_EQ(o.appName, "korvel-demo");
    EXPECT_EQ(o.ar, ArBackend::Simulated);
    EXPECT_FALSE(o.headless);
    // Zero means that no count was given. It cannot be confused with a typed value, since
    // `--frames 0` is refused further down.
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.fixedStep, 0.0);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
}

// Gives the options together in one list, so that one which swallowed its neighbour would show.
// Where the test above pins a default, the value here differs from it, and the four folders get
// four different letters, so a forgotten or swapped field fails.
TEST(CommandLine, EveryOptionLandsInItsField) {
    const AppOptions o = parsed({"--server",
                                 "http://127.0.0.1:8080/base/",
                                 "--app",
                                 "demo",
                                 "--ar",
                                 "vision",
                                 "--camera",
                                 "file:clip.mp4",
                                 "--targets",
                                 "t",
                                 "--headless",
                                 "--frames",
                                 "120",
                                 "--fixed-step",
                                 "0.04",
                                 "--screenshot-every",
                                 "0.5",
                                 "--screenshots",
                                 "shots",
                                 "--screenshot",
                                 "last.png",
                                 "--dump-scene",
                                 "scene.json",
                                 "--data-dir",
                                 "d",
                                 "--cache-dir",
                                 "c",
                                 "--contacts-dir",
                                 "k",
                                 "--config-dir",
                                 "g",
                                 "--size",
                                 "640x480",
                                 "--seed",
                                 "7",
                                 "--screen",
                                 "MODE_RA_AUTO",
                                 "--browser-command",
                                 "/bin/true",
                                 "--deny-permission",
                                 "android.permission.WRITE_CONTACTS",
                                 "--set",
                                 "location=48.85,2.35",
                                 "--set",
                                 "a=b=c",
                                 "--log-level",
                                 "warning",
                                 "--ar-script",
                                 "demo.script",
                                 "--recognition",
                                 "local",
                                 "--fov",
                                 "62.5",

                                 "--verbose",
                                 "--log-file",
                                 "run.log"});
    // The address keeps its path and its final slash as typed.
    EXPECT_EQ(o.serverUrl, "http://127.0.0.1:8080/base/");
    EXPECT_EQ(o.appName, "demo");
    EXPECT_EQ(o.ar, ArBackend::Vision);
    EXPECT_EQ(o.cameraSource, "file:clip.mp4");
    EXPECT_EQ(o.targetsDir, "t");
    // A switch takes no value: the string after --headless is read as the next option, which is
    // why the frame count below still arrives.
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    // 0.04 has no exact binary form, so the comparison allows the last few bits to differ.
    EXPECT_DOUBLE_EQ(o.fixedStep, 0.04);
    EXPECT_DOUBLE_EQ(o.screenshotEvery, 0.5);
    EXPECT_EQ(o.screenshotsDir, "shots");
    EXPECT_EQ(o.screenshotFile, "last.png");
    EXPECT_EQ(o.dumpSceneFile, "scene.json");
    EXPECT_EQ(o.dataDir, std::filesystem::path("d"));
    EXPECT_EQ(o.cacheDir, std::filesystem::path("c"));
    EXPECT_EQ(o.contactsDir, std::filesystem::path("k"));
    EXPECT_EQ(o.configDir, std::filesystem::path("g"));
    // One argument fills two fields: 640x480 is split into width 640 and height 480.
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.screen, "MODE_RA_AUTO");
    EXPECT_EQ(o.browserCommand, "/bin/true");
    // Compares the whole list, so a second, unexpected entry would fail too.
    EXPECT_EQ(o.deniedPermissions, std::vector<std::string>{"android.permission.WRITE_CONTACTS"});
    // A setting is split at its first equals sign only: `a=b=c` gives key `a` and value `b=c`, and
    // the comma in a location stays part of the value. at() throws for a missing key, which also
    // fails the test.
    EXPECT_EQ(o.values.at("location"), "48.85,2.35");
    EXPECT_EQ(o.values.at("a"), "b=c");
    EXPECT_EQ(o.logLevel, log::Level::Warning);
    EXPECT_EQ(o.arScript, "demo.script");
    EXPECT_EQ(o.recognition, RecognitionMode::Local);
    // 62.5 is exact in binary, so plain equality is enough here.
    EXPECT_EQ(o.fieldOfView, 62.5);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.logFile, "run.log");
}

// The keys `server` and `app` of --set reach the same fields as --server and --app; a change to
// one route has to keep the other in step.
TEST(CommandLine, ServerAndApplicationAreSettingsToo) {
    const AppOptions o =
        parsed({"--set", "server=https://content.example.org/", "--set", "app=salon"});
    EXPECT_EQ(o.serverUrl, "https://content.example.org/");
    EXPECT_EQ(o.appName, "salon");
}

// --help comes last here, after a valid option, and still decides the result: the frame count is
// dropped.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parseCommandLine({"--frames", "3", "--help"})));
    EXPECT_TRUE(std::holds_alternative<VersionRequest>(parseCommandLine({"--version"})));
}

// Arguments to refuse, with the complete message expected for them.
struct BadCase {
    std::vector<std::string> args;
    const char* message;
};

TEST(CommandLine, BadArgumentsGiveOneClearLine) {
    // Numbers must be used up to their last character, so `12x` is not read as 12, and `inf` is
    // refused although it is a floating-point word. `0x10` means width 0 and height 10, not a
    // hexadecimal number. The two screenshot options need each other, so each is tried alone. An
    // address given through --set is checked like that of --server, but its message names the
    // route it came by.
    const BadCase cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--frames"}, "missing value after '--frames'"},
        {{"--frames", "0"}, "--frames wants a positive number, got '0'"},
        {{"--frames", "12x"}, "--frames wants a positive number, got '12x'"},
        {{"--fixed-step", "-1"}, "--fixed-step wants a positive number of seconds, got '-1'"},
        {{"--fixed-step", "inf"}, "--fixed-step wants a positive number of seconds, got 'inf'"},
        {{"--size", "640"}, "--size wants WIDTHxHEIGHT in pixels, got '640'"},
        {{"--size", "0x10"}, "--size wants WIDTHxHEIGHT in pixels, got '0x10'"},
        {{"--server", "file:///etc/passwd"},
         "--server wants an http:// or https:// address, got 'file:///etc/passwd'"},
        {{"--ar", "magic"}, "--ar wants simulated or vision, got 'magic'"},
        {{"--recognition", "psychic"}, "--recognition wants cloud or local, got 'psychic'"},
        {{"--fov", "180"}, "--fov wants a vertical field of view in degrees, got '180'"},
        {{"--set", "=x"}, "--set wants KEY=VALUE, got '=x'"},
        {{"--log-level", "debug"}, "--log-level wants info, warning or error, got 'debug'"},
        {{"--screenshot-every", "1"}, "--screenshot-every needs --screenshots DIR"},
        {{"--screenshots", "dir"}, "--screenshots needs --screenshot-every SECONDS"},
        {{"--set", "server=ftp://x/"},
         "--set server wants an http:// or https:// address, got "
         "'ftp://x/'"},
    };
    for (const BadCase& c : cases) {
        const CommandLine result = parseCommandLine(c.args);
        // The pointer leads into `result`, which therefore has to be a named variable that lives
        // through the checks.
        const auto* error = std::get_if<CommandLineError>(&result);
        // The pointer is used next, so a null one must stop the test; the cases after it are then
        // not tried.
        ASSERT_NE(error, nullptr) << c.args.front();
        EXPECT_EQ(error->message, c.message);
        // Holds for the table as well: a line break added to both the parser and the expected text
        // would still fail.
        EXPECT_EQ(error->message.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace korvel
