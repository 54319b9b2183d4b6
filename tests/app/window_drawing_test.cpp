#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "app/virtual_display.h"
#include "app/x_window_probe.h"
#include "platform/files.h"

namespace korvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

template <class Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A virtual X display for korvel's real SDL window, and a connection to it through which the
// tests look at what the window shows.
class WindowDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
        ASSERT_EQ(VirtualDisplay::missingTool(), "") << "missing: scripts/install-deps";
        display_ = std::make_unique<VirtualDisplay>(500 + static_cast<int>(::getpid() % 400),
                                                    "800x600x24", dir_.path() / "xvfb.log");
        ASSERT_TRUE(display_->ready()) << readFileText(dir_.path() / "xvfb.log").value_or("");
        ASSERT_TRUE(waitFor([&] {
            probe_ = std::make_unique<XWindowProbe>(display_->name());
            return probe_->connected();
        }));
    }

    void TearDown() override {
        korvel_.reset();
        probe_.reset();
        display_.reset();
    }

    void startKorvel(std::vector<std::string> extra) {
        std::vector<std::string> args{(buildDir() / "src/app/korvel").string(),
                                      "--content",
                                      (buildDir() / "sample-content").string(),
                                      "--size",
                                      "640x480",
                                      "--log-file",
                                      (dir_.path() / "korvel.log").string(),
                                      "--data-dir",
                                      (dir_.path() / "data").string(),
                                      "--cache-dir",
                                      (dir_.path() / "cache").string(),
                                      "--config-dir",
                                      (dir_.path() / "config").string(),
                                      "--contacts-dir",
                                      (dir_.path() / "contacts").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        korvel_ = std::make_unique<ChildProcess>(args, dir_.path() / "terminal.txt");
    }

    std::string log() const { return readFileText(dir_.path() / "korvel.log").value_or(""); }

    // "Frames: N stepped, M drawn", written when korvel ends.
    std::pair<long, long> framesOfTheRun() const {
        std::smatch m;
        const std::string text = log();
        if (!std::regex_search(text, m, std::regex(R"(Frames: (\d+) stepped, (\d+) drawn)")))
            return {0, 0};
        return {std::stol(m[1]), std::stol(m[2])};
    }

    TempFolder dir_{"korvel-window-drawing-test"};
    std::unique_ptr<XWindowProbe> probe_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ChildProcess> korvel_;
};

// From the moment the window is on the screen until the permission screen shows, every look at
// it finds the screens' background or the screen itself, never a black window.
TEST_F(WindowDrawing, TheWindowIsNeverBlackFromItsFirstPicture) {
    startKorvel({});
    std::optional<unsigned long> window;
    ASSERT_TRUE(waitFor([&] { return (window = probe_->viewableWindow("korvel")).has_value(); }))
        << log();
    int looks = 0;
    bool permissionScreen = false;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!permissionScreen && Clock::now() < deadline) {
        const std::optional<WindowPicture> picture = probe_->picture(*window);
        if (!picture)
            continue;
        ++looks;
        ASSERT_LT(picture->blackShare(), 0.5) << "look " << looks << " found a black window";
        // The permission screen's "Continuer" button.
        permissionScreen = picture->shareNear(237, 92, 46) > 0.02;
    }
    EXPECT_TRUE(permissionScreen) << looks << " looks, never the permission screen\n" << log();
}

// A screen where nothing moves is drawn a few times and then left on the window while the world
// goes on stepping; the scanning screen's moving line is drawn in every frame.
TEST_F(WindowDrawing, AStillScreenIsNotDrawnAgainAndTheScanLineIsDrawnInEveryFrame) {
    const struct {
        std::vector<std::string> args;
        bool moving;
    } screens[] = {
        {{"--frames", "150"}, false},
        {{"--screen", "MODE_RA_AUTO", "--frames", "150"}, true},
    };
    for (const auto& screen : screens) {
        startKorvel(screen.args);
        EXPECT_EQ(korvel_->wait(), 0) << readFileText(dir_.path() / "terminal.txt").value_or("");
        const auto [stepped, drawn] = framesOfTheRun();
        EXPECT_GE(stepped, 150) << log();
        if (screen.moving)
            EXPECT_GE(drawn, stepped - 10) << "scanning screen";
        else
            EXPECT_LE(drawn, 20) << "permission screen, " << stepped << " frames stepped";
        korvel_.reset();
    }
}

}  // namespace
}  // namespace korvel::testing
