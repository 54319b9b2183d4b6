/*
 * Takes the sound widget from download to playback with a real MP3, real HTTP and the FFmpeg
 * decoder. The fixture makes the tone and sets the server's answers; open places a widget, and
 * ready also waits until the scene reports it loaded. Tests then tap colliders through the scene
 * and compare the audio source, the icon and the list of events reported for the layer "a-1". That
 * list grows until it is cleared, so tests clear it before the action they want to look at.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/media/audio_clip.h"
#include "engine/media/audio_source.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "media/media_tools.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "screens/media_scene.h"
#include "widgets/click_audio.h"

namespace korvel::testing {
namespace {

// The sound widget of the AR screen, its MP3 made by the ffmpeg command, served over loopback
// and decoded by FFmpeg.
class AudioWidget : public ::testing::Test {
  protected:
    // The scene receives a factory instead of a finished backend, because the backend needs a
    // main-thread queue that the scene hands over when it calls it.
    AudioWidget()
        : scene(
              [](MainThreadQueue& queue) { return std::make_unique<FfmpegMediaBackend>(queue); }) {
        const auto tone = madeWithFfmpeg(
            "widget-tone-440.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac",
                                    "1", "-c:a", "libmp3lame"});
        // The check is non-fatal because ASSERT macros return from the function they stand in,
        // which a constructor does not allow.
        EXPECT_FALSE(tone.empty());
        scene.server.setResponse("GET", "/tone.mp3",
                                 CannedResponse(200, readText(tone), "audio/mpeg"));
        // The server answers this address with status 200, so the download succeeds and the
        // failure comes from decoding. The path /missing.mp3 has no answer set here and covers the
        // failed download.
        scene.server.setResponse("GET", "/page.mp3",
                                 CannedResponse(200, "<html><body>no</body></html>", "text/html"));
    }
    // This returns at once with the download still to come, so a test can look at the widget
    // before its sound is there. Autoplay is set on the layer before the widget is placed.
    ClickAudio& open(bool autoplay, const std::string& sound = "/tone.mp3") {
        MarkerLayer layer =
            audioLayer("a-1", scene.server.url(sound), scene.server.url("/poster.png"));
        layer.autoplay = autoplay;
        return scene.place<ClickAudio>(layer);
    }
    // The wait ends as soon as scene.loaded holds an entry. A test that opens a second widget in
    // the same scene must clear that list first, or it gets the new widget back before its sound
    // has arrived.
    ClickAudio& ready(bool autoplay) {
        ClickAudio& widget = open(autoplay);
        EXPECT_TRUE(scene.w.stepUntilReported([&] { return !scene.loaded.empty(); }));
        return widget;
    }
    static bool iconShown(ClickAudio& widget) { return widget.playButtonOnPause->activeSelf(); }
    static bool colliderOn(ClickAudio& widget) { return widget.elementCollider->enabled(); }

    MediaScene scene;
};

TEST_F(AudioWidget, FetchesTheSoundOnceAfterThePictureAndDecodesItToItsLength) {
    ClickAudio& widget = open(false);
    EXPECT_TRUE(widget.imagePlane->node().activeSelf());
    // The picture is there before the sound, and until the sound has been decoded the widget's
    // collider stays off, so that a tap cannot start an empty player.
    EXPECT_FALSE(colliderOn(widget));
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return !scene.loaded.empty(); }));
    const auto requests = scene.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/poster.png");
    EXPECT_EQ(requests[1].target, "/tone.mp3");
    const auto clip = widget.audioPlayer->clip();
    ASSERT_NE(clip, nullptr);
    // MP3 stores sound in frames of 1152 samples, about 26 ms each at 44.1 kHz, so the decoded
    // length can exceed the 2 s made by ffmpeg by a frame or so; 0.06 s leaves room for two.
    EXPECT_NEAR(clip->length(), 2.0f, 0.06f);
    EXPECT_TRUE(iconShown(widget));
    EXPECT_TRUE(colliderOn(widget));
    EXPECT_FALSE(widget.audioPlayer->isPlaying());
    EXPECT_TRUE(scene.eventsOf("a-1").empty());
}

TEST_F(AudioWidget, TapsPlayFromTheStartPauseAndPlayFromTheStartAgain) {
    ClickAudio& widget = ready(false);
    AudioSource& audio = *widget.audioPlayer;
    const auto tapWidget = [&] {
        scene.clearEvents();
        scene.tap(widget.elementCollider.get());
    };
    tapWidget();
    EXPECT_TRUE(audio.isPlaying());
    // No step has run since the tap, so the position is exactly 0 and not one frame further.
    EXPECT_FLOAT_EQ(audio.time(), 0.0f);
    EXPECT_FALSE(iconShown(widget));
    EXPECT_EQ(scene.eventsOf("a-1"), (std::vector<int>{1, 5}));
    scene.w.stepFor(0.5);
    EXPECT_GT(audio.time(), 0.4f);

    tapWidget();
    EXPECT_FALSE(audio.isPlaying());
    EXPECT_TRUE(iconShown(widget));
    EXPECT_EQ(scene.eventsOf("a-1"), std::vector<int>{2});
    scene.w.stepFor(0.2);

    // About half a second had been played before the pause, so a player that resumed would be near
    // 0.5 here instead of 0.
    tapWidget();
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_FLOAT_EQ(audio.time(), 0.0f) << "a new start, not the pause position";
    EXPECT_EQ(scene.eventsOf("a-1"), (std::vector<int>{1, 5}));
}

TEST_F(AudioWidget, AutoplayStartsAtOnceWithTheIconHidden) {
    ClickAudio& widget = ready(true);
    EXPECT_TRUE(widget.audioPlayer->isPlaying());
    EXPECT_FALSE(iconShown(widget));
    EXPECT_EQ(scene.eventsOf("a-1"), (std::vector<int>{1, 5}));
    EXPECT_FALSE(widget.requestAutoPlay);
}

// Two colliders share the work. When a widget without autoplay is shown again, its icon returns
// and the icon's collider takes the tap while the widget's own is off. With autoplay the icon
// stays hidden and the widget's own collider is on.
TEST_F(AudioWidget, ShownAgainTheWidgetTakesTapsOnlyWhileItsIconIsHidden) {
    struct Case {
        bool autoplay;
        bool iconAfterShow;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.autoplay);
        scene.loaded.clear();
        ClickAudio& widget = ready(c.autoplay);
        widget.pauseAudio();
        widget.node().setActive(false);
        scene.w.step();
        widget.node().setActive(true);
        scene.w.step();
        EXPECT_EQ(iconShown(widget), c.iconAfterShow);
        EXPECT_EQ(colliderOn(widget), !c.iconAfterShow);
        if (c.iconAfterShow) {
            // The icon's own collider starts the sound then.
            scene.clearEvents();
            scene.tap(widget.playButtonCollider.get());
            EXPECT_TRUE(widget.audioPlayer->isPlaying());
            EXPECT_EQ(scene.eventsOf("a-1"), (std::vector<int>{1, 5}));
        }
        scene.closeMarker();
    }
}

TEST_F(AudioWidget, SoundButtonsSetTheVolume) {
    ClickAudio& widget = ready(true);
    // The autoplay start has already reported its events, so they are dropped to leave just the
    // two from the sound buttons, in the order of the calls.
    scene.clearEvents();
    widget.audioOff();
    EXPECT_EQ(widget.audioPlayer->volume(), 0.0f);
    widget.audioOn();
    EXPECT_EQ(widget.audioPlayer->volume(), 1.0f);
    EXPECT_EQ(scene.eventsOf("a-1"), (std::vector<int>{6, 5}));
}

TEST_F(AudioWidget, AnUnreadableSoundShowsTheErrorAndTakesNoTap) {
    for (const std::string target : {"/page.mp3", "/missing.mp3"}) {
        SCOPED_TRACE(target);
        ClickAudio& widget = open(false, target);
        ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.errorOccurFlag->activeSelf(); }));
        EXPECT_FALSE(colliderOn(widget));
        EXPECT_TRUE(scene.loaded.empty());
        scene.tap(widget.playButtonCollider.get());
        EXPECT_FALSE(widget.audioPlayer->isPlaying()) << "the icon takes no tap before a sound";
        scene.closeMarker();
    }
}

}  // namespace
}  // namespace korvel::testing
