// A camera without calibration or intrinsics of its own is taken to have the field of view the
// command line gives, 45 degrees otherwise.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/temp_folder.h"
#include "platform/vision/vision_ar_platform.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

TEST(FieldOfView, AnUncalibratedCameraTakesTheGivenFieldOfView) {
    TempFolder folder;
    writePoster(folder / "0001.png", 3);
    writePoster(folder / "0002.png", 4);
    const std::pair<std::optional<double>, float> cases[] = {{std::nullopt, 45.0f}, {62.0, 62.0f}};
    for (const auto& [given, expected] : cases) {
        VisionArPlatform::Options options;
        options.camera = "dir:" + folder.path().string();
        options.paced = false;
        options.fieldOfView = given;
        VisionArPlatform ar(options);
        ar.initialize();
        double time = 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ar.started() && std::chrono::steady_clock::now() < deadline)
            ar.update(time += 1.0 / 30.0);
        ASSERT_TRUE(ar.started());
        EXPECT_NEAR(ar.fieldOfView(), expected, 1e-3f);
    }
}

}  // namespace
}  // namespace korvel::testing
