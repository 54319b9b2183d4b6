#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "app/virtual_display.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Polls `done` until it holds or a generous time is over; real programs run on their own clock.
template <class Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct Box {
    int x0, y0, x1, y1;  // screen pixels, top row 0; x1, y1 past the end
};

std::optional<Box> paperOnScreen(const DecodedImage& shot, const std::uint8_t* paper);

// The poster's commonest colour, its paper, and where the paper lies on the poster (fractions of
// its width and height from the top left): the title band above it, a border around.
struct Paper {
    std::uint8_t colour[3];
    double left, top, right, bottom;
};

Paper paperOf(const DecodedImage& poster) {
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < poster.rgba.size(); i += 4 * 7)
        ++counts[poster.rgba[i] << 16 | poster.rgba[i + 1] << 8 | poster.rgba[i + 2]];
    const std::uint32_t common =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    Paper paper{{static_cast<std::uint8_t>(common >> 16), static_cast<std::uint8_t>(common >> 8),
                 static_cast<std::uint8_t>(common)},
                1.0,
                1.0,
                0.0,
                0.0};
    for (int y = 0; y < poster.height; ++y) {
        for (int x = 0; x < poster.width; ++x) {
            const std::uint8_t* p =
                &poster.rgba[(static_cast<std::size_t>(poster.height - 1 - y) * poster.width + x) *
                             4];
            if (p[0] != paper.colour[0] || p[1] != paper.colour[1] || p[2] != paper.colour[2])
                continue;
            paper.left = std::min(paper.left, static_cast<double>(x) / poster.width);
            paper.right = std::max(paper.right, static_cast<double>(x + 1) / poster.width);
            paper.top = std::min(paper.top, static_cast<double>(y) / poster.height);
            paper.bottom = std::max(paper.bottom, static_cast<double>(y + 1) / poster.height);
        }
    }
    return paper;
}

// The whole poster on the screen, title and border included, from where its paper shows.
std::optional<Box> posterOnScreen(const DecodedImage& shot, const Paper& paper) {
    const auto seen = paperOnScreen(shot, paper.colour);
    if (!seen)
        return std::nullopt;
    const double width = (seen->x1 - seen->x0) / (paper.right - paper.left);
    const double height = (seen->y1 - seen->y0) / (paper.bottom - paper.top);
    return Box{static_cast<int>(seen->x0 - paper.left * width),
               static_cast<int>(seen->y0 - paper.top * height),
               static_cast<int>(seen->x1 + (1.0 - paper.right) * width),
               static_cast<int>(seen->y1 + (1.0 - paper.bottom) * height)};
}

// The area of the poster's paper colour on the screen: the rows and columns where it is common,
// so that a few light pixels elsewhere (the buttons' lettering) do not count.
std::optional<Box> paperOnScreen(const DecodedImage& shot, const std::uint8_t* paper) {
    std::vector<int> rows(shot.height);
    std::vector<int> columns(shot.width);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Decoded rows come bottom first.
            const std::uint8_t* p =
                &shot.rgba[(static_cast<std::size_t>(shot.height - 1 - y) * shot.width + x) * 4];
            if (std::abs(p[0] - paper[0]) <= 14 && std::abs(p[1] - paper[1]) <= 14 &&
                std::abs(p[2] - paper[2]) <= 14) {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    // A row of the poster's paper crosses most of the poster, a row of lettering far less.
    auto extent = [](const std::vector<int>& counts, int tenths, int& first, int& last) {
        const int most = *std::max_element(counts.begin(), counts.end());
        first = -1;
        for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
            if (most > 0 && counts[i] * 10 >= most * tenths) {
                if (first < 0)
                    first = i;
                last = i + 1;
            }
        }
        return first >= 0;
    };
    Box box{};
    if (!extent(rows, 4, box.y0, box.y1) || !extent(columns, 1, box.x0, box.x1))
        return std::nullopt;
    return box;
}

// Share of the pixels of a screen area (fractions of the screen, top row 0) that `test` accepts.
template <class Test>
double share(const DecodedImage& shot, double left, double top, double right, double bottom,
             Test test) {
    int hits = 0;
    int total = 0;
    for (int y = static_cast<int>(top * shot.height); y < static_cast<int>(bottom * shot.height);
         ++y) {
        for (int x = static_cast<int>(left * shot.width); x < static_cast<int>(right * shot.width);
             ++x) {
            const std::uint8_t* p =
                &shot.rgba[(static_cast<std::size_t>(shot.height - 1 - y) * shot.width + x) * 4];
            hits += test(p);
            ++total;
        }
    }
    return total ? static_cast<double>(hits) / total : 0.0;
}

bool dark(const std::uint8_t* p) {
    return p[0] < 90 && p[1] < 90 && p[2] < 100;
}

// The screens' orange buttons ("Fermer" of an open marker).
bool orange(const std::uint8_t* p) {
    return std::abs(p[0] - 237) < 30 && std::abs(p[1] - 92) < 30 && std::abs(p[2] - 46) < 30;
}

// A virtual X display, with korvel in a real SDL window on it driven by keys sent through the X
// server, as a person at the keyboard would.
class HandDrivenDemoWindow : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
        ASSERT_EQ(VirtualDisplay::missingTool(), "") << "missing: scripts/install-deps";
        display_ = std::make_unique<VirtualDisplay>(90 + static_cast<int>(::getpid() % 400),
                                                    "1400x1000x24", dir_.path() / "xvfb.log");
        ASSERT_TRUE(display_->ready()) << readFileText(dir_.path() / "xvfb.log").value_or("");
    }

    void TearDown() override {
        korvel_.reset();
        display_.reset();
    }

    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return runProgram(args, dir_.path() / "xdotool.txt");
    }

    std::string log() const { return readFileText(dir_.path() / "korvel.log").value_or(""); }

    // F12, then the screenshot it wrote.
    DecodedImage screenshot() {
        const std::size_t before = count(log(), "Screenshot written to ");
        EXPECT_EQ(xdotool({"key", "F12"}), 0);
        EXPECT_TRUE(waitFor([&] { return count(log(), "Screenshot written to ") > before; }));
        const std::string text = log();
        const auto at = text.rfind("Screenshot written to ") + 22;
        const auto file = text.substr(at, text.find('\n', at) - at);
        return PngJpegImageCodec().decode(
            readFileBytes(file).value_or(std::vector<std::uint8_t>{}));
    }

    TempFolder dir_{"korvel-window-test"};
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ChildProcess> korvel_;
};

TEST_P(HandDrivenDemoWindow, KeysRecogniseLoseFindAndMoveTheFramedPoster) {
    const std::string size = GetParam();
    const auto content = buildDir() / "sample-content";
    std::filesystem::create_directories(dir_.path() / "config");
    writeFileAtomic(dir_.path() / "config/settings.json", std::string(R"({"firstTime":1})"));
    // Screenshots asked by F12 go to the working folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    korvel_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{
            (buildDir() / "src/app/korvel").string(), "--screen", "MODE_RA_AUTO", "--content",
            content.string(), "--size", size, "--max-fps", "30", "--log-file",
            (dir_.path() / "korvel.log").string(), "--data-dir", (dir_.path() / "data").string(),
            "--cache-dir", (dir_.path() / "cache").string(), "--config-dir",
            (dir_.path() / "config").string(), "--contacts-dir",
            (dir_.path() / "contacts").string()},
        dir_.path() / "terminal.txt");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(waitFor([&] { return log().find("AR platform started") != std::string::npos; }))
        << log() << readFileText(dir_.path() / "terminal.txt").value_or("");
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--name", "^korvel$"}) == 0; }));
    const std::string window = readFileText(dir_.path() / "xdotool.txt").value_or("");
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window.substr(0, window.find('\n'))}), 0);

    const auto poster = PngJpegImageCodec().decode(
        readFileBytes(content / "targets/demo-complet.png").value_or(std::vector<std::uint8_t>{}));
    ASSERT_TRUE(poster.ok());
    const Paper paper = paperOf(poster);

    // Scanning: the French hint across the top, beside the poster too; no marker controls.
    const DecodedImage scanning = screenshot();
    ASSERT_TRUE(scanning.ok()) << scanning.error;
    EXPECT_GT(share(scanning, 0.12, 0.14, 0.25, 0.22, dark), 0.4);
    EXPECT_LT(share(scanning, 0.8, 0.0, 1.0, 0.25, orange), 0.02);

    // R: the demo poster recognised and found; its content placed, framed whole in the window.
    ASSERT_EQ(xdotool({"key", "r"}), 0);
    ASSERT_TRUE(waitFor([&] {
        return log().find("Content placed on marker demo-complet") != std::string::npos;
    })) << log();
    std::optional<Box> framed;
    DecodedImage open;
    ASSERT_TRUE(waitFor([&] {
        open = screenshot();
        framed = posterOnScreen(open, paper);
        return open.ok() && share(open, 0.8, 0.0, 1.0, 0.25, orange) > 0.1 && framed &&
               share(open, 0.12, 0.14, 0.25, 0.22, dark) < 0.2;
    })) << "no open marker in the window";
    ASSERT_TRUE(framed);
    const int w = open.width;
    const int h = open.height;
    EXPECT_GE(framed->x0, w * 2 / 100);
    EXPECT_LE(framed->x1, w * 98 / 100);
    EXPECT_GE(framed->y0, h * 2 / 100);
    EXPECT_LE(framed->y1, h * 98 / 100);
    EXPECT_GE(framed->y1 - framed->y0, h / 2);

    // L and F: lost, then found again.
    ASSERT_EQ(xdotool({"key", "l"}), 0);
    EXPECT_TRUE(waitFor([&] { return count(log(), "<color=red> LOST </color>") == 1; })) << log();
    ASSERT_EQ(xdotool({"key", "f"}), 0);
    EXPECT_TRUE(waitFor([&] { return count(log(), "<color=green> Found </color>") == 2; }))
        << log();

    // The right arrow moves the camera right: the poster goes left in the picture.
    ASSERT_EQ(xdotool({"key",   "--delay", "60",    "Right", "Right", "Right", "Right", "Right",
                       "Right", "Right",   "Right", "Right", "Right", "Right", "Right", "Right",
                       "Right", "Right",   "Right", "Right", "Right", "Right", "Right"}),
              0);
    std::optional<Box> moved;
    EXPECT_TRUE(waitFor([&] {
        moved = posterOnScreen(screenshot(), paper);
        return moved && moved->x0 < framed->x0 - w * 3 / 100;
    })) << "the poster stayed at x "
        << framed->x0;

    // Escape is the back key: korvel sends the open marker's statistics and ends.
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_EQ(korvel_->wait(), 0) << readFileText(dir_.path() / "terminal.txt").value_or("");
    EXPECT_NE(log().find("##### Send stat complete!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HandDrivenDemoWindow, ::testing::Values("1280x720", "640x480"));

}  // namespace
}  // namespace korvel::testing
