#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel::testing {
namespace {

std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// Share of the screenshot's pixels near the screens' button colour (0.93, 0.36, 0.18).
double buttonShare(const DecodedImage& image) {
    std::size_t near = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const auto* p = &image.rgba[i];
        near += std::abs(p[0] - 237) < 20 && std::abs(p[1] - 92) < 20 && std::abs(p[2] - 46) < 20;
    }
    return static_cast<double>(near) / static_cast<double>(image.rgba.size() / 4);
}

// A first launch played by hand: the terms accepted, the tutorial read to its end, the menu
// opened and kept open through a turn, the credits, then the back key. korvel ends by itself,
// long before its frame limit.
TEST(KorvelUiLayer, AFirstLaunchFromTheTermsToTheCreditsAndOut) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    TempFolder dir("korvel-ui-test");
    writeFileAtomic(dir.path() / "session.script", std::string("0.5 press ValidateCGU\n"
                                                               "2 press next_page2\n"
                                                               "3.5 press next_page3\n"
                                                               "5 press BackToRa\n"
                                                               "6 press ToggleMenu\n"
                                                               "7.5 resize 1280 720\n"
                                                               "9.5 press OnCredits\n"
                                                               "11 back\n"));
    const auto shots = dir.path() / "shots";
    const std::vector<std::string> args = {(buildDir() / "src/app/korvel").string(),
                                           "--headless",
                                           "--server",
                                           "http://127.0.0.1:1/",
                                           "--ar-script",
                                           (dir.path() / "session.script").string(),
                                           "--size",
                                           "720x1280",
                                           "--fixed-step",
                                           "0.05",
                                           "--frames",
                                           "2000",
                                           "--screenshot-every",
                                           "0.5",
                                           "--screenshots",
                                           shots.string(),
                                           "--data-dir",
                                           (dir.path() / "data").string(),
                                           "--cache-dir",
                                           (dir.path() / "cache").string(),
                                           "--config-dir",
                                           (dir.path() / "config").string(),
                                           "--screen",
                                           "MODE_RA_AUTO"};
    const auto log = dir.path() / "korvel.log";
    ASSERT_EQ(runProgram(args, log), 0) << readFileText(log).value_or("");

    const auto settings = nlohmann::json::parse(
        readFileText(dir.path() / "config/settings.json").value_or("{}"), nullptr, false);
    EXPECT_EQ(settings.value("firstTime", 0), 1);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Back at 11 s of a 100 s run: about 23 pictures, not 200.
    ASSERT_GE(files.size(), 20u);
    EXPECT_LT(files.size(), 40u);
    PngJpegImageCodec codec;
    std::vector<DecodedImage> pictures;
    for (const auto& file : files) {
        const auto bytes = readFileBytes(file);
        ASSERT_TRUE(bytes);
        DecodedImage image = codec.decode(*bytes);
        ASSERT_TRUE(image.ok()) << image.error;
        pictures.push_back(std::move(image));
    }
    // Portrait until the turn, landscape after it.
    EXPECT_EQ(pictures.front().width, 720);
    EXPECT_EQ(pictures.back().width, 1280);
    // The accept button on the first screen, the forward buttons of the tutorial, the menu's
    // entries: each of these screens shows the buttons' colour.
    for (std::size_t at : {0u, 5u, 13u, 17u})
        EXPECT_GT(buttonShare(pictures[at]), 0.005) << files[at];
}

}  // namespace
}  // namespace korvel::testing
