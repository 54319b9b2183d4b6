/*
 * Runs the splash screen's timer in simulated time, with and without network, and checks when the
 * next screen loads, which application name the AR controller ends up with and what becomes of the
 * cache folder. Splash registers a scene whose builder creates the timer and stores its address,
 * so show() must run before the timer is used. Tests change the device, the folders or the scene
 * first, then call show() and step frames.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ar/content_manager2.h"
#include "shell/app_name/splash_timer.h"
#include "shell/cache_folder.h"
#include "shell/screen_names.h"
#include "shell_fixture.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

// The splash screen with its no-network panel, and the screen it leads to.
struct Splash : ShellWorld {
    Splash() {
        scene(kSplashScreen, [this](Node& root) {
            timer = &root.addComponent<SplashTimer>();
            timer->appName = "korvel-demo";
            timer->delay = 2.0f;
            timer->scene = kMainSelectionScreen;
            timer->panel = root.createChild("panel");
        });
        scene(kMainSelectionScreen);
    }
    // The name is static and would carry over into the next test. This body runs before the base
    // destructor destroys the nodes.
    ~Splash() { ContentManager2::baseName.clear(); }
    // Builds the splash at the end of one frame; it starts in the next.
    void show() {
        w->sceneManager().loadScene(kSplashScreen);
        w.step(2);
    }
    // False as well while the scene has not been built, since the timer is still null then.
    bool panelShown() const { return timer && timer->panel && timer->panel->activeSelf(); }
    std::size_t noNetworkLines() {
        std::size_t n = 0;
        for (const auto& line : w.log().lines())
            n += line.message == "Error. Check internet connection!";
        return n;
    }

    // Set when the splash scene is built and not reset afterwards, so it is meant for use while
    // the splash is the active screen.
    SplashTimer* timer = nullptr;
};

TEST(SplashTimer, WithNetworkTheNextScreenComesAtTheFirstFrameAtOrAfterTheDelay) {
    Splash t;
    t.show();
    const double shownAt = t.w->time().timeAsDouble();
    EXPECT_FALSE(t.panelShown());
    EXPECT_EQ(ContentManager2::baseName, "korvel-demo");
    // The limit of 10 s ends the loop if the next screen never comes; the check after it then
    // fails.
    while (t.active() == kSplashScreen && t.w->time().timeAsDouble() < shownAt + 10) {
        const double before = t.w->time().timeAsDouble();
        t.w.step();
        if (t.active() != kSplashScreen) {
            // The frame that loaded the screen ran at the time before the step plus one frame. The
            // small tolerance absorbs the rounding that builds up when frame times are added.
            EXPECT_GE(before + t.w.dt() - shownAt, 2.0 - 1e-6)
                << "loaded before its delay at " << before;
        }
    }
    EXPECT_EQ(t.active(), kMainSelectionScreen);
    // With frames of 0.05 s, the load must fall between 2.00 and 2.05 s after the splash was
    // shown.
    EXPECT_LE(t.w->time().timeAsDouble() - shownAt, 2.0 + t.w.dt() + 1e-6);
    EXPECT_EQ(t.noNetworkLines(), 0u);
}

TEST(SplashTimer, WithoutNetworkThePanelWaitsThenTheNextScreenComesInTheFrameAfterItReturns) {
    Splash t;
    t.device.online = false;
    t.show();
    EXPECT_TRUE(t.panelShown());
    EXPECT_TRUE(t.timer->needToUseUpdate);
    t.w.stepFor(30.0);
    EXPECT_EQ(t.active(), kSplashScreen) << "no time-out without network";
    EXPECT_TRUE(t.panelShown());
    // Checked every frame, logged at most once a second: 30 s of 20 frames give 30 or 31 lines.
    EXPECT_GE(t.noNetworkLines(), 30u);
    EXPECT_LE(t.noNetworkLines(), 31u);

    t.device.online = true;
    // One step is 0.05 s, far less than the delay of 2 s, so a timer that began its delay again on
    // reconnection would fail here.
    t.w.step();
    EXPECT_EQ(t.active(), kMainSelectionScreen) << "loaded in the next frame step, not after delay";
}

TEST(SplashTimer, AnEmptyApplicationNameLeavesTheControllersOwn) {
    for (const std::string name : {"", "korvel-demo"}) {
        SCOPED_TRACE(name);
        Splash t;
        t.scene(kModeRaAutoScreen,
                [](Node& root) { root.addComponent<ContentManager2>().appName = "korvel-propre"; });
        // Registers the splash name again, and the test needs this later builder to be the one
        // that runs: the fixture's own leads to another screen. The fixture's timer pointer stays
        // null here.
        t.scene(kSplashScreen, [&](Node& root) {
            auto& timer = root.addComponent<SplashTimer>();
            timer.appName = name;
            timer.delay = 0.5f;
            timer.scene = kModeRaAutoScreen;
        });
        t.show();
        ASSERT_TRUE(t.w.stepUntil([&] { return t.active() == kModeRaAutoScreen; }));
        // The scene is built at the end of a frame, so the controller needs one more to start
        // before its name is read.
        t.w.step();
        auto* manager = t.w->find(kModeRaAutoScreen)->getComponent<ContentManager2>();
        EXPECT_EQ(manager->appName, name.empty() ? "korvel-propre" : name);
    }
}

TEST(SplashTimer, TheMarkedCacheIsEmptiedWithoutFollowingLinksAndAMissingOneIsFine) {
    Splash t;
    const fs::path cache = t.folders.temporaryCachePath;
    ASSERT_TRUE(markCacheFolder(cache));
    const fs::path outside = t.temp / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "kept";
    std::ofstream(cache / "model.glb") << "glTF";
    fs::create_directories(cache / "guid-1" / "deeper");
    std::ofstream(cache / "guid-1" / "deeper" / "model.fbx") << "fbx";
    // One link lies at the top of the cache and one inside a subfolder, so both the first level
    // and the descent are tried.
    fs::create_directory_symlink(outside, cache / "link-to-outside");
    fs::create_directory_symlink(outside, cache / "guid-1" / "nested-link");

    t.show();
    t.w.step();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(cache))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{kCacheMarkFile});
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the links' target survives";

    fs::remove_all(cache);
    // A new fixture has its own temporary folder and creates the data and config folders but no
    // cache folder, so the splash meets a missing one. It must neither create it nor log an error.
    Splash again;
    again.show();
    again.w.step(3);
    EXPECT_FALSE(fs::exists(again.folders.temporaryCachePath));
    EXPECT_EQ(again.w.log().count(log::Level::Error), 0u) << again.w.log().text();
}

}  // namespace
}  // namespace korvel::testing
