#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/frame_pacer.h"
#include "app/temp_folder.h"
#include "platform/files.h"

namespace korvel::testing {
namespace {

std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// Seconds a headless korvel on real time takes for `frames` frames, start-up included.
double runFor(const TempFolder& dir, int frames) {
    const std::vector<std::string> args = {
        (buildDir() / "src/app/korvel").string(), "--headless", "--server", "http://127.0.0.1:1/",
        "--size", "64x48", "--frames", std::to_string(frames), "--data-dir",
        (dir.path() / "data").string(), "--cache-dir", (dir.path() / "cache").string(),
        "--config-dir", (dir.path() / "config").string(),
        // The AR screen's frames: the camera, the scan line.
        "--screen", "MODE_RA_AUTO"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runProgram(args, dir.path() / "korvel.log"), 0)
        << readFileText(dir.path() / "korvel.log").value_or("");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A paced run can never be faster than sixty frames a second, however loaded the machine: the
// long run alone bounds that side. The difference of two runs leaves start-up and exit out for
// the other side, where a busy machine can only add noise.
TEST(FramePacing, AHeadlessRunOnRealTimeStepsSixtyFramesASecond) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    TempFolder dir("korvel-pacing-test");
    const double shortRun = runFor(dir, 30);
    const double longRun = runFor(dir, 210);
    const std::string runs =
        std::to_string(shortRun) + " s for 30 frames, " + std::to_string(longRun) + " s for 210";
    EXPECT_GE(longRun, 209.0 / 60.0) << runs;
    EXPECT_GT(180.0 / (longRun - shortRun), 50.0) << runs;
}

TEST(FramePacing, APacerWithoutARateNeverWaitsAndAPacedOneSpacesItsFrames) {
    FramePacer free(0);
    const auto start = FramePacer::Clock::now();
    for (int i = 0; i < 1000; ++i)
        free.wait();
    EXPECT_LT(FramePacer::Clock::now() - start, std::chrono::milliseconds(100));

    FramePacer paced(100);
    paced.wait();
    const auto first = FramePacer::Clock::now();
    paced.wait();
    paced.wait();
    EXPECT_GE(FramePacer::Clock::now() - first, std::chrono::milliseconds(9));
}

}  // namespace
}  // namespace korvel::testing
