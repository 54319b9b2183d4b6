/*
 * Checks the video widget's visible state, its player and the events it reports, through loading,
 * playback, pause, end, failure and destruction. Tests place a widget with the fixture, step the
 * world until it is ready or has failed, then tap it or call its methods. Events accumulate in the
 * scene under the layer's id, so a test clears them before the part it wants to measure. Closing
 * the marker destroys the widget, after which references to it must not be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/raw_image.h"
#include "platform/media_test/test_media_backend.h"
#include "screens/media_scene.h"
#include "screens/video_widget_fixture.h"
#include "widgets/click_video.h"
#include "widgets/face3d_manager.h"
#include "widgets/fullscreen_video_player.h"
#include "widgets/menu3d.h"

namespace korvel::testing {
namespace {

// One widget goes through the whole cycle, so each block relies on the state left by the one
// before.
TEST_F(VideoWidget, WalksItsStatesFromPosterToPlaybackPauseAndEnd) {
    ClickVideo& widget = open(false);
    // Created: the poster without its picture yet, and the loading indicator.
    EXPECT_TRUE(posterShown(widget));
    EXPECT_TRUE(shown(widget.waiting));
    EXPECT_FALSE(colliderOn(widget));
    EXPECT_FALSE(videoShown(widget));
    EXPECT_FALSE(shown(widget.controlPanel->node()));

    ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; }));
    // Ready: poster and play icon, the collider takes taps; the load is reported, nothing plays.
    EXPECT_TRUE(posterShown(widget));
    EXPECT_TRUE(shown(widget.playButtonOnPause));
    EXPECT_FALSE(shown(widget.waiting));
    EXPECT_TRUE(colliderOn(widget));
    EXPECT_EQ(scene.loaded, std::vector<std::string>{"v-1"});
    EXPECT_TRUE(scene.eventsOf("v-1").empty());
    EXPECT_FALSE(widget.playerCtrl3D->isPlaying());
    EXPECT_TRUE(scene.w.log().contains("Video prepare !!!!!!"));
    EXPECT_TRUE(scene.w.log().contains("Video Prepared True"));
    EXPECT_TRUE(scene.w.log().contains("requestAutoPlay = false"));

    // Playing: the first tap starts the video.
    tap(widget);
    // Starting playback records 1 and then the screen's shape; the autoplay test below shows 20
    // for a wide screen and 21 for a tall one.
    EXPECT_EQ(scene.eventsOf("v-1"), (std::vector<int>{1, 20}));
    EXPECT_TRUE(widget.playerCtrl3D->isPlaying());
    EXPECT_FALSE(posterShown(widget));
    // The poster goes at once, but the video's renderer is only checked after a few steps have let
    // frames arrive.
    scene.w.step(10);
    EXPECT_TRUE(videoShown(widget));
    EXPECT_FALSE(shown(widget.colliderPlay->node()));
    EXPECT_TRUE(shown(widget.colliderPause->node()));

    // Taps while playing open and close the panel.
    tap(widget);
    EXPECT_TRUE(shown(widget.controlPanel->node()));
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::OPENED));
    tap(widget);
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::CLOSED));

    // Paused: hiding and showing the augmentation keeps it paused, with the poster back.
    scene.clearEvents();
    // Paused by a direct call with the panel closed, so the single event that follows comes from
    // the pause alone.
    widget.sideBarPause();
    EXPECT_EQ(scene.eventsOf("v-1"), std::vector<int>{2});
    EXPECT_TRUE(shown(widget.colliderPlay->node()));
    EXPECT_FALSE(shown(widget.colliderPause->node()));
    EXPECT_TRUE(widget.playerCtrl3D->isPaused());
    widget.node().setActive(false);
    scene.w.step();
    widget.node().setActive(true);
    scene.w.step();
    EXPECT_TRUE(widget.playerCtrl3D->isPaused());
    EXPECT_TRUE(posterShown(widget));
    EXPECT_FALSE(videoShown(widget));

    // Ended: a video that does not loop shows its poster; the next tap plays it again.
    widget.sideBarPlay();
    // The list still starts with the 2 from the pause, as it was last cleared before it; resuming
    // adds the same pair as a first start.
    EXPECT_EQ(scene.eventsOf("v-1"), (std::vector<int>{2, 1, 20}));
    ASSERT_TRUE(scene.w.stepUntil([&] { return !widget.playerCtrl3D->isPlaying(); }, 400));
    EXPECT_TRUE(posterShown(widget));
    EXPECT_FALSE(videoShown(widget));
    EXPECT_FALSE(shown(widget.controlPanel->node()));
    scene.clearEvents();
    tap(widget);
    EXPECT_EQ(scene.eventsOf("v-1"), (std::vector<int>{1, 20}));
    EXPECT_TRUE(widget.playerCtrl3D->isPlaying());
}

// Runs once on a wide and once on a tall screen, with the size set before the widget is placed.
TEST_F(VideoWidget, AutoplayStartsRightAfterPrepareWithTheScreenShape) {
    struct Case {
        int width, height, orientation;
    };
    for (const Case& c : {Case{1280, 720, 20}, Case{720, 1280, 21}}) {
        SCOPED_TRACE(c.orientation);
        // Both rounds use the id v-1, so the first round's events must go before the second is
        // checked.
        scene.clearEvents();
        scene.w->screen().setSize(c.width, c.height);
        ClickVideo& widget = open(true);
        ASSERT_TRUE(scene.w.stepUntilReported([&] {
            // Evaluated on every check of the wait: no event may appear before the widget is
            // initialized, and the start must already be recorded when it first reads as
            // initialized.
            EXPECT_EQ(scene.eventsOf("v-1").empty(), !widget.initialized);
            return widget.initialized;
        }));
        EXPECT_EQ(scene.eventsOf("v-1"), (std::vector<int>{1, c.orientation}));
        EXPECT_TRUE(widget.playerCtrl3D->isPlaying());
        EXPECT_FALSE(posterShown(widget));
        scene.closeMarker();
    }
    EXPECT_TRUE(scene.w.log().contains("requestAutoPlay = true"));
}

TEST_F(VideoWidget, LoopingVideoKeepsPlayingPastItsEnd) {
    ClickVideo& widget = ready(true, true);
    // The clip lasts 100 / 25 = 4 seconds, so 6 seconds take playback past the end and into a
    // second round.
    scene.w.stepFor(6.0);
    EXPECT_TRUE(widget.playerCtrl3D->isPlaying());
    EXPECT_FALSE(posterShown(widget));
    EXPECT_TRUE(videoShown(widget));
}

TEST_F(VideoWidget, SoundButtonsSetTheVolumeAndReportIt) {
    ClickVideo& widget = ready(true);
    AudioSource* audio = widget.playerCtrl3D->getTargetAudioSource(0);
    ASSERT_NE(audio, nullptr);
    // Autoplay has already recorded its start, which would otherwise precede the sound events.
    scene.clearEvents();
    widget.SetSoundOff();
    EXPECT_EQ(audio->volume(), 0.0f);
    // The button on display offers the opposite of the current state: once muted, only the one
    // that turns sound on is left.
    EXPECT_TRUE(shown(widget.colliderSoundOn->node()));
    EXPECT_FALSE(shown(widget.colliderSoundOff->node()));
    widget.SetSoundOn();
    EXPECT_EQ(audio->volume(), 1.0f);
    EXPECT_FALSE(shown(widget.colliderSoundOn->node()));
    EXPECT_TRUE(shown(widget.colliderSoundOff->node()));
    // Turning sound off reports 6 and turning it on reports 5, in the order of the calls.
    EXPECT_EQ(scene.eventsOf("v-1"), (std::vector<int>{6, 5}));
}

TEST_F(VideoWidget, AnotherTapClosesAnOpenPanel) {
    ClickVideo& widget = ready(true);
    tap(widget);
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::OPENED));
    // A tap on the panel's own button acts and closes the panel.
    scene.tap(widget.colliderPause.get());
    EXPECT_TRUE(widget.playerCtrl3D->isPaused());
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::CLOSED));
    // The video has to be playing again before the next tap, because a tap during playback is what
    // opens the panel.
    widget.sideBarPlay();
    tap(widget);
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::OPENED));
    // Any other widget's tap closes it too.
    BoxCollider& other = scene.w->createNode("other").addComponent<BoxCollider>();
    // This collider has no link to the widget; its tap closes the panel and leaves the video
    // playing.
    scene.tap(&other);
    ASSERT_TRUE(panelReaches(widget, MenuBurgerStatus::CLOSED));
    EXPECT_TRUE(widget.playerCtrl3D->isPlaying());
}

TEST_F(VideoWidget, AnAddressThePlayerCannotOpenShowsTheError) {
    // Only kClip is registered with the backend, so this address cannot be opened. Autoplay is
    // requested to show that a failed load does not get as far as starting.
    ClickVideo& widget = open(true, false, "http://videos.test/missing.mp4");
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.failed(); }));
    scene.w.step(2);
    EXPECT_TRUE(shown(widget.errorOccurFlag));
    EXPECT_TRUE(posterShown(widget));
    EXPECT_FALSE(colliderOn(widget));
    EXPECT_FALSE(shown(widget.waiting));
    EXPECT_FALSE(widget.initialized);
    // A failed load is not reported as loaded.
    EXPECT_TRUE(scene.loaded.empty());
}

TEST_F(VideoWidget, FullscreenFitterTakesTheLayerRatioOrTheVideoSize) {
    struct Case {
        int width, height;
        float ratio;
    };
    // The layer's ratio counts only when both sides are given. With 1920 by 0 or 0 by 720 the
    // clip's own 64 by 48 is used, about 1.333, where a plain division would give infinity or
    // zero.
    for (const Case& c : {Case{1920, 1080, 1920.0f / 1080.0f}, Case{1920, 0, 64.0f / 48.0f},
                          Case{0, 720, 64.0f / 48.0f}}) {
        SCOPED_TRACE(c.height);
        MarkerLayer layer = videoLayer("v-1", kClip, scene.server.url("/poster.png"));
        layer.videoWidth = c.width;
        layer.videoHeight = c.height;
        ClickVideo& widget = scene.place<ClickVideo>(layer);
        ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; }));
        widget.ShowVideoInFullscreen();
        scene.w.step();
        const auto* fitter = widget.video_Raw->node().getComponent<AspectRatioFitter>();
        EXPECT_FLOAT_EQ(fitter->aspectRatio, c.ratio);
        EXPECT_TRUE(std::isfinite(fitter->aspectRatio));
        // Fullscreen is closed before the marker, so the next case starts with neither open.
        scene.fullscreen().closeAll();
        scene.closeMarker();
    }
    // 1920 / 1080 is 1.77778, which differs from 1.7777 by about 0.00008 and so stays inside the
    // tolerance.
    EXPECT_NEAR(1920.0f / 1080.0f, 1.7777f, 1e-4);
}

TEST_F(VideoWidget, DestroyedWidgetStopsAndSilencesItsPlayer) {
    ClickVideo& widget = ready(true);
    // Kept as a Ref because it turns false once its player is destroyed, which lets the test look
    // at it after the widget has gone.
    Ref<VideoPlayer> player = widget.playerCtrl3D;
    scene.closeMarker();
    EXPECT_FALSE(player);
    EXPECT_TRUE(scene.w.log().contains("deleting video player"));
    EXPECT_TRUE(scene.w.log().contains("deleting video player DONE"));
}

}  // namespace
}  // namespace korvel::testing
