#include "app/app_runner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/app_log.h"
#include "app/app_services.h"
#include "app/ar_camera_feed.h"
#include "app/display.h"
#include "app/frame_pacer.h"
#include "app/fullscreen_model_request.h"
#include "app/hand_driven_demo.h"
#include "app/scene_builder.h"
#include "app/scene_dump.h"
#include "app/screenshot.h"
#include "app/server_process.h"
#include "app/stats_overlay.h"
#include "app/temp_folder.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/ar_platform.h"
#include "platform/curl/curl_http_client.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_error.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/posix/posix_device.h"
#include "platform/utc_clock.h"
#include "scripting/script_runner.h"
#include "shell/cache_folder.h"
#include "ui/ui_manager.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) {
    stopRequested = true;
}

// Longest real time spent finishing the requests in flight after the last frame.
constexpr std::chrono::seconds kDrainLimit{10};
// Longest frame fed to the engine in real-time mode (a debugger stop is not a leap in time).
constexpr double kMaxRealStep = 0.25;

// The pace of the main loop: the one asked for; else none for a headless run at a fixed step,
// which goes as fast as it can; else what the display needs.
int frameRateOf(const AppOptions& options, const Display& display) {
    if (options.maxFps)
        return *options.maxFps;
    if (options.headless && options.fixedStep > 0.0)
        return 0;
    return display.pacedFrameRate();
}

// A folder with at least one entry.
bool holdsFiles(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::directory_iterator(folder, error) !=
               std::filesystem::directory_iterator();
}

void fail(const std::string& message) {
    std::fprintf(stderr, "korvel: %s\n", message.c_str());
}

std::optional<std::vector<ScriptCommand>> loadScript(const std::filesystem::path& file) {
    const auto text = readFileText(file);
    if (!text) {
        fail("cannot read the script " + file.string());
        return std::nullopt;
    }
    ScriptParseResult parsed = parseArScript(*text);
    if (!parsed.ok()) {
        fail(file.string() + ": " + parsed.error);
        return std::nullopt;
    }
    return std::move(parsed.commands);
}

void clearScene(World& world) {
    world.notifyApplicationQuit();
    std::vector<Node*> top;
    for (const auto& child : world.sceneRoot().children())
        top.push_back(child.get());
    for (Node* node : top)
        world.destroyImmediate(*node);
}

struct ServerChoice {
    std::string url;
    // The content the started server serves.
    std::filesystem::path content;
    std::unique_ptr<ServerProcess> process;
};

std::optional<ServerChoice> chooseServer(const AppOptions& options,
                                         const std::filesystem::path& stateDir,
                                         const std::filesystem::path& logFile) {
    ServerChoice choice;
    if (!options.serverUrl.empty()) {
        choice.url = options.serverUrl;
        return choice;
    }
    const auto server = findBuiltServer();
    if (server.empty()) {
        fail("no content server: give --server URL, or build korvel-server");
        return std::nullopt;
    }
    const auto content =
        options.contentDir.empty() ? findSampleContent(server) : options.contentDir;
    if (!std::filesystem::is_directory(content)) {
        fail("no sample content in " + content.string() + ": run scripts/make-sample-content " +
             content.string() + " or give --server URL");
        return std::nullopt;
    }
    try {
        std::error_code error;
        if (!logFile.empty() && !keepPreviousLog(logFile, error))
            log::warning("Cannot keep the previous server log " + logFile.string() + ": " +
                         error.message());
        choice.process = std::make_unique<ServerProcess>(server, content, stateDir, logFile);
    } catch (const std::exception& e) {
        fail(e.what());
        return std::nullopt;
    }
    choice.url = choice.process->baseUrl();
    choice.content = content;
    log::info("korvel-server started at " + choice.url + " on " + content.string() +
              (logFile.empty() ? "" : ", its requests logged in " + logFile.string()));
    return choice;
}

class Run {
  public:
    Run(const AppOptions& options, World& world, Display& display, AppServices& services,
        GlRenderer& renderer, StatsOverlay& stats)
        : options_(options),
          world_(world),
          display_(display),
          services_(services),
          renderer_(renderer),
          stats_(stats),
          pacer_(frameRateOf(options, display)),
          idlePacer_(pacer_.framesPerSecond() > 0 ? pacer_.framesPerSecond()
                                                  : display.pacedFrameRate()),
          waitForEvents_(
              [&display](FramePacer::Clock::time_point until) { display.waitForEvents(until); }) {
        // A window's frames follow one another: what stays the same under a moving part is
        // kept rather than drawn again.
        renderer.setKeepUnchangedPart(display.keepsPicture());
    }

    void setScript(std::vector<ScriptCommand> commands) {
        Node& node = world_.createNode("ScriptRunner");
        // The session goes on across the screens it moves between.
        node.surviveSceneLoad = true;
        auto& runner = node.addComponent<ScriptRunner>();
        if (auto* device = dynamic_cast<PosixDevice*>(world_.service<Device>())) {
            runner.setNetwork = [device](bool online) {
                device->setReachabilityOverride(
                    online ? NetworkReachability::ReachableViaLocalAreaNetwork
                           : NetworkReachability::NotReachable);
            };
        }
        auto& models = runner.node().addComponent<FullscreenModelRequest>();
        runner.openFullscreen = [&models](Node& widget) { models.open(widget); };
        runner.play(std::move(commands), services_.ar());
    }

    // Without a script the simulated camera follows the keys.
    void driveByHand() {
        Node& node = world_.createNode("HandDrivenDemo");
        // The keys work on whichever screen shows the camera.
        node.surviveSceneLoad = true;
        node.addComponent<HandDrivenDemo>().platform = services_.simulated();
    }

    void loop() {
        const auto utcStart = utcNow(world_);
        auto last = Clock::now();
        double simulated = 0.0;
        std::optional<Clock::time_point> drainStart;
        int idleFrames = 0;
        for (;;) {
            const WindowRequests requests = display_.pollEvents(world_.input(), world_.screen());
            if (requests.quit || stopRequested) {
                // Closing ends like the last of --frames: what is in flight may finish. A second
                // close leaves at once.
                if (drainStart)
                    break;
                beginQuit(drainStart);
                stopRequested = false;
            }
            if (world_.application().quitRequested() && !drainStart)
                beginQuit(drainStart);
            if (requests.dumpScene)
                writeSceneDump(world_, options_.dumpSceneFile.empty() ? "korvel-scene.json"
                                                                      : options_.dumpSceneFile);
            if (requests.toggleStats)
                stats_.visible = !stats_.visible;
            if (requests.paused) {
                // Minimised, the application pauses as a phone's does in the background.
                services_.ar().pause(*requests.paused);
                world_.setApplicationPaused(*requests.paused);
            }

            // A scripted resize changes the screen; the drawing surface follows it.
            if (world_.screen().width() != display_.width() ||
                world_.screen().height() != display_.height())
                display_.resize(world_.screen().width(), world_.screen().height());
            const auto now = Clock::now();
            double dt = options_.fixedStep;
            if (dt <= 0.0)
                dt = std::min(std::chrono::duration<double>(now - last).count(), kMaxRealStep);
            stats_.frameTook(std::chrono::duration<double>(now - last).count());
            last = now;
            // The UTC clock reads, during this frame, the time the frame's step reaches.
            simulated += dt;
            if (auto* clock = services_.manualClock())
                clock->set(utcStart + std::chrono::milliseconds(
                                          static_cast<std::int64_t>(simulated * 1000.0)));
            world_.step(static_cast<float>(dt));

            if (mustDraw(requests)) {
                renderer_.render(world_, display_.framebuffer(), display_.width(),
                                 display_.height());
                if (renderer_.glErrors() != glErrors_) {
                    glErrors_ = renderer_.glErrors();
                    log::error("OpenGL reported an error in frame " + std::to_string(frames_));
                }
                periodicScreenshot();
                // After drawing: a window's back buffer is undefined once presented.
                if (requests.screenshot)
                    takeScreenshot(manualShotPath());
                display_.present();
                ++framesDrawn_;
                pacer_.wait(waitForEvents_);
            } else {
                // Nothing new to show: the window waits, woken at once by input.
                idlePacer_.wait(waitForEvents_);
            }
            ++frames_;

            if (options_.frames > 0 && frames_ >= options_.frames && !drainStart)
                beginQuit(drainStart);
            if (drainStart) {
                const bool idle = services_.http().activeTransfers() == 0 &&
                                  world_.mainThreadQueue().pending() == 0;
                idleFrames = idle ? idleFrames + 1 : 0;
                // A completion may start the next request: idle must last a few frames.
                if (idleFrames >= 3)
                    break;
                if (Clock::now() - *drainStart > kDrainLimit) {
                    log::warning("Requests still in flight after 10 s; leaving anyway");
                    break;
                }
            }
        }
    }

    // Writes the files asked for at exit; false when one could not be written.
    bool finish() {
        log::debug("Frames: " + std::to_string(frames_) + " stepped, " +
                   std::to_string(framesDrawn_) + " drawn");
        bool written = true;
        if (!options_.screenshotFile.empty()) {
            // A window's back buffer is undefined once presented: the last frame is drawn again.
            renderer_.render(world_, display_.framebuffer(), display_.width(), display_.height());
            written = takeScreenshot(options_.screenshotFile) && written;
        }
        if (!options_.dumpSceneFile.empty())
            written = writeSceneDump(world_, options_.dumpSceneFile) && written;
        return written;
    }

  private:
    // The application is quitting: the statistics of an open marker are closed and sent while
    // the requests in flight finish.
    static void beginQuit(std::optional<Clock::time_point>& drainStart) {
        drainStart = Clock::now();
        UIManager::RequestQuit();
    }

    // A display that keeps its picture draws a frame only when it would look different from the
    // last one drawn, or when asked to; the world steps in every frame all the same.
    bool mustDraw(const WindowRequests& requests) {
        if (!display_.keepsPicture())
            return true;
        const std::uint64_t signature =
            renderer_.signature(world_, display_.width(), display_.height());
        if (drawnSignature_ == signature && !requests.redraw && !requests.screenshot &&
            !periodicShotDue())
            return false;
        drawnSignature_ = signature;
        return true;
    }

    bool takeScreenshot(const std::filesystem::path& file, log::Level written = log::Level::Info) {
        return writeScreenshot(services_.imageCodec(), display_.framebuffer(), display_.width(),
                               display_.height(), file, written);
    }

    std::filesystem::path manualShotPath() {
        const auto dir = options_.screenshotsDir.empty() ? std::filesystem::current_path()
                                                         : options_.screenshotsDir;
        char name[64];
        std::snprintf(name, sizeof name, "korvel-%06lld.png", static_cast<long long>(frames_));
        return dir / name;
    }

    bool periodicShotDue() const {
        return options_.screenshotEvery > 0.0 && world_.time().timeAsDouble() + 1e-9 >= nextShot_;
    }

    void periodicScreenshot() {
        if (!periodicShotDue())
            return;
        const double t = world_.time().timeAsDouble();
        char name[64];
        std::snprintf(name, sizeof name, "shot-%04d.png", shotIndex_++);
        // A series of shots is a detail of the run, one shot asked for a milestone.
        takeScreenshot(options_.screenshotsDir / name, log::Level::Debug);
        while (nextShot_ <= t + 1e-9)
            nextShot_ += options_.screenshotEvery;
    }

    const AppOptions& options_;
    World& world_;
    Display& display_;
    AppServices& services_;
    GlRenderer& renderer_;
    StatsOverlay& stats_;
    FramePacer pacer_;
    // The pace of frames that draw nothing, when the frames drawn are not paced.
    FramePacer idlePacer_;
    std::function<void(FramePacer::Clock::time_point)> waitForEvents_;
    std::optional<std::uint64_t> drawnSignature_;
    std::int64_t frames_ = 0;
    std::int64_t framesDrawn_ = 0;
    std::size_t glErrors_ = 0;
    double nextShot_ = 0.0;
    int shotIndex_ = 0;
};

// Opens the log file asked for, else the default one; without a default one that can be written
// the log stays on the terminal (`log` null). False when the file asked for cannot be written.
bool openLog(const AppOptions& options, std::unique_ptr<AppLog>& log) {
    const TerminalOptions terminal{options.verbose, options.logLevel};
    try {
        log = std::make_unique<AppLog>(options.logFile.empty() ? defaultLogFile() : options.logFile,
                                       terminal);
    } catch (const std::runtime_error& e) {
        if (!options.logFile.empty()) {
            fail(e.what());
            return false;
        }
        log::warning(std::string(e.what()) + "; the log goes to the terminal only");
    }
    return true;
}

}  // namespace

int runKorvel(const AppOptions& options) {
    std::optional<std::vector<ScriptCommand>> script;
    if (!options.arScript.empty()) {
        script = loadScript(options.arScript);
        if (!script)
            return 2;
    }
    if (options.ar == ArBackend::Vision && options.cameraSource.empty()) {
        fail("--ar vision needs --camera SOURCE");
        return 2;
    }
    if (!options.screenshotsDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.screenshotsDir, error);
        if (error) {
            fail("cannot create " + options.screenshotsDir.string() + ": " + error.message());
            return 1;
        }
    }

    // Folders named on the command line must be there: a typo is a bad argument, not an empty
    // session.
    if (!options.targetsDir.empty() && !holdsFiles(options.targetsDir)) {
        fail("--targets: " + options.targetsDir.string() + " is not a folder of targets");
        return 2;
    }
    if (!options.contentDir.empty() && !std::filesystem::is_directory(options.contentDir)) {
        fail("--content: " + options.contentDir.string() + " is not a folder");
        return 2;
    }

    // The splash empties the cache folder: it must not be, or hold, a folder korvel keeps.
    if (const auto conflict = cacheFolderConflict(appFoldersFor(options))) {
        fail("--cache-dir: " + *conflict);
        return 2;
    }
    if (!options.screen.empty() && !isKnownScreen(options.screen)) {
        fail("--screen: no screen '" + options.screen + "' (" + knownScreenNames() + ")");
        return 2;
    }

    std::unique_ptr<AppLog> appLog;
    if (!openLog(options, appLog))
        return 1;

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    TempFolder serverState("korvel-server");
    const std::filesystem::path serverLog =
        appLog ? appLog->file().parent_path() / "korvel-server.log" : std::filesystem::path();
    auto server = chooseServer(options, serverState.path(), serverLog);
    if (!server)
        return 1;
    // The simulated camera shows the posters of the content korvel serves itself, unless other
    // targets were named.
    AppOptions session = options;
    if (session.targetsDir.empty() && !server->content.empty() &&
        holdsFiles(server->content / "targets"))
        session.targetsDir = server->content / "targets";

    World world;
    world.random().seed(options.seed);
    world.application().version = KORVEL_VERSION;
    std::unique_ptr<Display> display;
    try {
        display = Display::create(options.headless, "korvel", options.width, options.height);
    } catch (const GlError& e) {
        fail(std::string("cannot draw: ") + e.what() +
             (options.headless ? "" : " (use --headless without a display)"));
        return 1;
    }
    world.screen().setSize(display->width(), display->height());

    std::shared_ptr<FreeTypeFont> font;
    try {
        font = std::make_shared<FreeTypeFont>();
    } catch (const GlError& e) {
        fail(e.what());
        return 1;
    }
    std::unique_ptr<AppServices> services;
    try {
        services = std::make_unique<AppServices>(world, session, server->url);
    } catch (const std::exception& e) {
        fail(e.what());
        return 1;
    }
    int status = 0;
    {
        GlRenderer renderer;
        renderer.setFont(font);
        renderer.addOverlayPass(std::make_shared<GlUiPass>(font));
        auto stats = std::make_shared<StatsOverlay>(font);
        renderer.addOverlayPass(stats);
        SceneContext context{session, *services};
        // Every screen with an AR camera shows the camera picture behind it.
        const Subscription feeds = world.sceneManager().sceneLoaded.subscribe(
            [&world](const std::string&) { attachCameraFeed(world); });
        startScreens(world, context);

        Run run(session, world, *display, *services, renderer, *stats);
        if (script)
            run.setScript(std::move(*script));
        else if (services->simulated())
            run.driveByHand();
        try {
            run.loop();
            if (!run.finish())
                status = 1;
        } catch (const GlError& e) {
            fail(std::string("drawing failed: ") + e.what());
            status = 1;
        }
        clearScene(world);
    }
    services.reset();
    return status;
}

}  // namespace korvel
