/*
 * Feeds the video widgets addresses that cannot be played, closes markers at awkward moments and
 * repeats opening and closing, to check that each case ends in a defined state. The fixture puts
 * playable, truncated, mistyped and stalled responses on a loopback server, and the tests place
 * widgets through MediaScene and step the world until the real FFmpeg backend has reported.
 * Opening runs alongside the frames, so tests wait for a condition before checking, then run a few
 * more frames for late effects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/media/video_player.h"
#include "engine/render/renderer.h"
#include "media/media_tools.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "screens/media_scene.h"
#include "widgets/click_me_chroma.h"
#include "widgets/click_video.h"
#include "widgets/face3d_manager.h"
#include "widgets/fullscreen_video_player.h"

namespace korvel::testing {
namespace {

// A short clip made by the ffmpeg command, its index at the front so that it streams.
std::string clipBytes() {
    return readText(
        madeWithFfmpeg("widget-clip-64x48.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
}

// The same clip with its index at the end, cut in half: nothing can be played of it.
std::string truncatedClipBytes() {
    const std::string whole =
        readText(madeWithFfmpeg("widget-clip-64x48-index-last.mp4",
                                {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    return whole.substr(0, whole.size() / 2);
}

// The media widgets on the real FFmpeg backend over loopback, with a one-second network wait.
class MediaBadInput : public ::testing::Test {
  protected:
    // The maker runs inside MediaScene's constructor, which passes in the queue of its own world.
    // The backend has to report on that queue for stepping the world to deliver its results.
    MediaBadInput()
        : scene([](MainThreadQueue& queue) {
              FfmpegBackendOptions options;
              options.networkTimeout = std::chrono::milliseconds(1000);
              return std::make_unique<FfmpegMediaBackend>(queue, nullptr, options);
          }) {
        scene.server.setResponse("GET", "/clip.mp4", CannedResponse(200, clipBytes(), "video/mp4"));
        scene.server.setResponse("GET", "/truncated.mp4",
                                 CannedResponse(200, truncatedClipBytes(), "video/mp4"));
        scene.server.setResponse(
            "GET", "/page.mp4",
            CannedResponse(200, "<html><body>Not here</body></html>", "text/html"));
        CannedResponse stalled(200, clipBytes(), "video/mp4");
        // A held response does not complete until releaseHeld is called, so a widget given this
        // address stays in preparation until the network wait runs out.
        stalled.hold = true;
        scene.server.setResponse("GET", "/stalled.mp4", stalled);
    }
    // The body runs before the scene member is destroyed, so the held response is let go while the
    // server still exists.
    ~MediaBadInput() override { scene.server.releaseHeld(); }

    ClickVideo& video(const std::string& url, bool autoplay = true) {
        MarkerLayer layer = videoLayer("v-1", url, scene.server.url("/poster.png"));
        layer.autoplay = autoplay;
        return scene.place<ClickVideo>(layer);
    }

    MediaScene scene;
};

TEST_F(MediaBadInput, EveryUnplayableAddressEndsOnTheErrorIndicator) {
    const std::string server = scene.server.baseUrl();
    // The cases are a path with no response set, a port where no server is expected, a web page
    // served as a video, half a clip, a stalled response, two schemes other than HTTP and an empty
    // address.
    for (const std::string& url :
         {server + "missing.mp4", std::string("http://127.0.0.1:1/clip.mp4"), server + "page.mp4",
          server + "truncated.mp4", server + "stalled.mp4", std::string("file:///etc/passwd"),
          std::string("ftp://127.0.0.1/clip.mp4"), std::string("")}) {
        SCOPED_TRACE(url);
        scene.loaded.clear();
        ClickVideo& widget = video(url);
        ASSERT_TRUE(
            scene.w.stepUntilReported([&] { return widget.failed(); }, std::chrono::seconds(30)));
        scene.w.step(2);
        EXPECT_TRUE(widget.errorOccurFlag->activeSelf());
        EXPECT_TRUE(widget.imagePlane->node().activeSelf());
        EXPECT_FALSE(widget.elementCollider->enabled());
        EXPECT_FALSE(widget.waiting->activeSelf());
        EXPECT_FALSE(widget.initialized);
        // The list was cleared at the start of the round, so an entry here could only come from
        // this address: a failed video must not count as loaded content.
        EXPECT_TRUE(scene.loaded.empty());
        scene.closeMarker();
    }
    // The file address must not have been rewritten into a request for the same path on the
    // content server.
    for (const RecordedRequest& r : scene.server.requests())
        EXPECT_NE(r.target, "/etc/passwd");
}

TEST_F(MediaBadInput, FullscreenAskedForAnUnplayableVideoStaysClosed) {
    ClickVideo& widget = video(scene.server.baseUrl() + "page.mp4", false);
    // Asked for while the video is not ready. The request has to be dropped when preparation
    // fails, or the player would open on nothing.
    widget.ShowVideoInFullscreen();
    ASSERT_TRUE(
        scene.w.stepUntilReported([&] { return widget.failed(); }, std::chrono::seconds(30)));
    scene.w.step(3);
    EXPECT_FALSE(scene.fullscreen().isOpen());
    EXPECT_FALSE(scene.fullscreen().root->activeSelf());
    // Landscape rotation staying off shows that the fullscreen player never got as far as changing
    // the screen's orientation.
    EXPECT_FALSE(scene.w->screen().autorotateToLandscapeLeft);
    EXPECT_FALSE(Face3DManager::GetInstance().isShowingContent);
}

TEST_F(MediaBadInput, MarkerClosedWhilePreparingLeavesNothingBehind) {
    // The stalled clip is still preparing when its marker closes, while the good one may be about
    // to finish, so its completion can arrive around the destruction.
    for (const char* target : {"stalled.mp4", "clip.mp4"}) {
        SCOPED_TRACE(target);
        ClickVideo& widget = video(scene.server.baseUrl() + target);
        Ref<VideoPlayer> player = widget.playerCtrl3D;
        ASSERT_TRUE(scene.w.stepUntilReported(
            [&] { return widget.imagePlane->material()->mainTexture() != nullptr; }));
        scene.closeMarker();
        // The reference turns empty when the player is destroyed. The five frames after it give
        // late backend callbacks the chance to arrive with the widget gone.
        EXPECT_FALSE(player);
        scene.w.step(5);
    }
    MarkerLayer keyed =
        videoLayer("c-1", scene.server.baseUrl() + "stalled.mp4", scene.server.url("/poster.png"));
    keyed.isChromakey = true;
    scene.place<ClickMeChroma>(keyed);
    scene.w.step(3);
    scene.closeMarker();
}

TEST_F(MediaBadInput, HundredOpenAndCloseCyclesOfAPlayingVideo) {
    const std::string url = scene.server.baseUrl() + "clip.mp4";
    for (int cycle = 0; cycle < 100; ++cycle) {
        ClickVideo& widget = video(url);
        ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; })) << cycle;
        // Odd cycles never go fullscreen. Cycles 0, 4, 8 open the player and close it first, while
        // 2, 6, 10 close the marker with the player still open, which must then close by itself.
        if (cycle % 2 == 0) {
            widget.ShowVideoInFullscreen();
            scene.w.step(2);
            ASSERT_TRUE(scene.fullscreen().isOpen()) << cycle;
            if (cycle % 4 == 0)
                scene.fullscreen().closeAll();
        }
        scene.closeMarker();
        scene.w.step();
        ASSERT_FALSE(scene.fullscreen().isOpen()) << cycle;
    }
    // No opening may still be in progress after the last cycle. The cast holds because this
    // fixture's maker returns an FfmpegMediaBackend.
    EXPECT_EQ(static_cast<FfmpegMediaBackend&>(*scene.backend).openingCount(), 0u);
}

}  // namespace
}  // namespace korvel::testing
