#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"

namespace korvel {

enum class ArBackend { Simulated, Vision };
enum class RecognitionMode { Cloud, Local };

// What the korvel command line asked for.
struct AppOptions {
    // Content server base address; empty: korvel starts korvel-server on `contentDir`.
    std::string serverUrl;
    std::filesystem::path contentDir;
    std::string appName = "korvel-demo";
    ArBackend ar = ArBackend::Simulated;
    std::filesystem::path arScript;
    std::string cameraSource;
    std::filesystem::path targetsDir;
    // Who recognises markers on the vision platform; unset: the server when --server is given.
    std::optional<RecognitionMode> recognition;
    // Vertical field of view of an uncalibrated camera, degrees; unset: 45.
    std::optional<double> fieldOfView;
    bool headless = false;
    // Frames to run before exiting; 0 runs until the window closes or the app quits.
    std::int64_t frames = 0;
    // Simulated seconds per frame; 0 feeds real elapsed time.
    double fixedStep = 0.0;
    // Frames a second at most; 0 for no cap, unset for the display's own pace (vsync in a
    // window, 60 headless) unless --fixed-step runs headless as fast as it can.
    std::optional<int> maxFps;
    double screenshotEvery = 0.0;
    std::filesystem::path screenshotsDir;
    std::filesystem::path screenshotFile;
    std::filesystem::path dumpSceneFile;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> cacheDir;
    std::optional<std::filesystem::path> contactsDir;
    std::optional<std::filesystem::path> configDir;
    int width = 1280;
    int height = 720;
    std::uint64_t seed = 1;
    std::string screen;
    std::string browserCommand;
    std::vector<std::string> deniedPermissions;
    // --set KEY=VALUE, in the order given; a later value replaces an earlier one. "server" and
    // "app" also set serverUrl and appName.
    std::map<std::string, std::string> values;
    // The terminal's least level; the log file holds every line.
    log::Level logLevel = log::Level::Info;
    // Every log line on the terminal, details and debug lines included.
    bool verbose = false;
    // Empty: the default log file of the XDG state folder.
    std::filesystem::path logFile;
};

struct HelpRequest {};
struct VersionRequest {};
struct CommandLineError {
    std::string message;
};
using CommandLine = std::variant<AppOptions, HelpRequest, VersionRequest, CommandLineError>;

CommandLine parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace korvel
