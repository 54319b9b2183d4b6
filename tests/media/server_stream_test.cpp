/*
 * Plays the sample video from a running server process instead of a canned response, then jumps
 * close to the end and lets it play on. Player events arrive while the test world is stepped, so
 * each wait watches both the wanted state and the error text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/media/video_player.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "server/server_harness.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
namespace server = korvel::server::testing;

// The sample video streamed from the real korvel-server, which answers range requests: a seek
// far into the file reads from there on.
TEST(ServerStream, TheSampleVideoStreamsAndSeeksFromKorvelServer) {
    // Set only when ctest has not named the folder, and before the server helpers below are
    // called.
    if (!std::getenv("KORVEL_BUILD_DIR")) {
        const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        ::setenv("KORVEL_BUILD_DIR", build.c_str(), 1);
    }
    // Declared before the process so that the folder outlives the server whose database lies in
    // it.
    server::TempDir data;
    server::ServerProcess process(server::sampleContent(), data / "korvel.db");

    testing::TestWorld w(0.04f);
    FfmpegMediaBackend backend(w->mainThreadQueue());
    w->setService<MediaBackend>(&backend);
    auto& player = w->createNode("video").addComponent<VideoPlayer>();
    player.skipOnDrop = false;
    std::string error;
    int seeks = 0;
    SubscriptionBag subscriptions;
    subscriptions += player.errorReceived.subscribe(
        [&](VideoPlayer&, const std::string& message) { error = message; });
    subscriptions += player.seekCompleted.subscribe([&](VideoPlayer&) { ++seeks; });
    player.url = process.url("media/video/demo.mp4");
    player.play();
    ASSERT_TRUE(w.stepUntilReported([&] { return player.frame() >= 3 || !error.empty(); }));
    ASSERT_EQ(error, "");
    EXPECT_EQ(player.frameCount(), 100);

    // At 25 frames a second, frame 90 is 3.6 s into a 4 s video.
    player.setFrame(90);
    ASSERT_TRUE(w.stepUntilReported([&] { return seeks == 1 || !error.empty(); }));
    EXPECT_EQ(error, "");
    EXPECT_EQ(player.frame(), 90);
    // Reaching frame 95 shows that decoding goes on after the seek, not just that one picture
    // arrived.
    ASSERT_TRUE(w.stepUntilReported([&] { return player.frame() >= 95 || !error.empty(); }));
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace korvel
