/*
 * Opens the fullscreen video view from a marker widget and checks that the two stay in step over
 * one shared player. Play, pause, seek and volume act on the widget's own VideoPlayer, so a test
 * changes a control in the view and reads the result from the player, or the other way round. The
 * view has a landscape and a portrait set of controls, and turning the simulated phone decides
 * which is shown. Closing hands the still-running player back to the widget, and the event codes 3
 * and 4 mark the opening and the closing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/slider.h"
#include "screens/video_widget_fixture.h"
#include "ui/dynamic_object.h"
#include "widgets/face3d_manager.h"
#include "widgets/fullscreen_video_player.h"

namespace korvel::testing {
namespace {

// The fullscreen view opened from a video widget that plays on the marker.
class FullscreenVideo : public VideoWidget {
  protected:
    FullscreenVideoPlayer& view() { return scene.fullscreen(); }
    VideoPlayer& player(ClickVideo& widget) { return *widget.playerCtrl3D; }
    float volume(ClickVideo& widget) { return player(widget).getTargetAudioSource(0)->volume(); }
    // Shows the view from a playing widget and lets its first frame pass.
    ClickVideo& openFullscreen() {
        ClickVideo& widget = ready(true);
        scene.w.step(2);
        widget.ShowVideoInFullscreen();
        scene.w.step();
        return widget;
    }
    // Stores the frame the player stands at when a seek completes, so the list gives both the
    // number of seeks and where they ended.
    void countSeeks(ClickVideo& widget) {
        seekSubscription = player(widget).seekCompleted.subscribe(
            [this](VideoPlayer& p) { seeks.push_back(p.frame()); });
    }
    // Turns the phone; the watcher tells the view within its half-second poll.
    void turn(DeviceOrientation orientation) {
        scene.w->screen().setDeviceOrientation(orientation);
        scene.w.stepFor(0.6);
    }

    std::vector<std::int64_t> seeks;
    // Declared after the list its callback writes to, so it is destroyed before that list.
    Subscription seekSubscription;
};

TEST_F(FullscreenVideo, OpensInTheWidgetsPausedAndMutedState) {
    struct Case {
        bool paused, muted;
    };
    // Covers the four combinations, because the paused state and the muted state are carried over
    // to the view separately.
    for (const Case& c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.paused) + std::to_string(c.muted));
        ClickVideo& widget = ready(true);
        if (c.paused)
            widget.sideBarPause();
        if (c.muted)
            widget.SetSoundOff();
        scene.clearEvents();
        widget.ShowVideoInFullscreen();
        scene.w.step();
        FullscreenVideoPlayer& v = view();
        EXPECT_TRUE(v.root->activeSelf());
        EXPECT_TRUE(v.landScapeObject->activeSelf());
        EXPECT_FALSE(v.portraitObject->activeSelf());
        EXPECT_EQ(v.playButtonLandscape->activeSelf(), c.paused);
        EXPECT_EQ(v.pauseButtonLandscape->activeSelf(), !c.paused);
        EXPECT_EQ(player(widget).isPlaying(), !c.paused);
        // Both sliders are set on opening, including the one in the hidden set, so a later turn
        // starts from the right volume.
        EXPECT_EQ(v.sliderLandscape->value(), c.muted ? 0.0f : 1.0f);
        EXPECT_EQ(v.sliderPortrait->value(), c.muted ? 0.0f : 1.0f);
        EXPECT_EQ(volume(widget), c.muted ? 0.0f : 1.0f);
        // The view shows the player's own texture, not a second decoding of the clip.
        EXPECT_EQ(v.videoRawImage->texture, player(widget).texture());
        EXPECT_TRUE(Face3DManager::GetInstance().isShowingContent);
        // The view starts the player (the widget reports the start), pauses it again for a
        // paused widget, then the opening is reported.
        EXPECT_EQ(scene.eventsOf("v-1"),
                  c.paused ? (std::vector<int>{1, 20, 2, 3}) : (std::vector<int>{1, 20, 3}));

        scene.clearEvents();
        v.closeAll();
        EXPECT_EQ(scene.eventsOf("v-1"), std::vector<int>{4});
        EXPECT_FALSE(Face3DManager::GetInstance().isShowingContent);
        EXPECT_FALSE(v.root->activeSelf());
        EXPECT_FALSE(v.videoPlayer);
        EXPECT_EQ(player(widget).isPlaying(), !c.paused) << "the video keeps its state";
        scene.closeMarker();
    }
}

TEST_F(FullscreenVideo, OpeningBeforeThePlayerIsPreparedWaitsForIt) {
    ClickVideo& widget = open(false);
    // The request is made before the player is prepared. The view stays closed and opens by itself
    // later, without a second call.
    widget.ShowVideoInFullscreen();
    EXPECT_FALSE(view().isOpen());
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return view().isOpen(); }));
    EXPECT_TRUE(player(widget).isPrepared());
    EXPECT_TRUE(player(widget).isPlaying());
    EXPECT_EQ(view().videoPlayer.get(), &player(widget));
    // Here the opening is the first event reported; with a player that was already running it
    // follows the start.
    EXPECT_EQ(scene.eventsOf("v-1").front(), 3);
}

TEST_F(FullscreenVideo, PanelSlidesOutThreeSecondsAfterPlaybackStartsAndTapsToggleIt) {
    openFullscreen();
    DynamicObject& panel = *view().panelLandscape;
    ASSERT_TRUE(
        scene.w.stepUntil([&] { return panel.statusDO == DynamicObject::StatusDO::SHOW; }, 100));
    // Two seconds lie inside the three-second delay. The next 1.8 s bring the total to 3.8 s, past
    // the delay with time left for the slide.
    scene.w.stepFor(2.0);
    EXPECT_EQ(panel.statusDO, DynamicObject::StatusDO::SHOW);
    scene.w.stepFor(1.8);
    EXPECT_EQ(panel.statusDO, DynamicObject::StatusDO::HIDE) << "hidden once, 3 s after the start";
    view().hideShowPanel();
    ASSERT_TRUE(
        scene.w.stepUntil([&] { return panel.statusDO == DynamicObject::StatusDO::SHOW; }, 100));
    // Four seconds is longer than the delay, so a timer restarted by the tap would have hidden the
    // panel again.
    scene.w.stepFor(4.0);
    EXPECT_EQ(panel.statusDO, DynamicObject::StatusDO::SHOW) << "the timer ran once";
}

TEST_F(FullscreenVideo, LandscapeSeekBarSeeksOnceAndMovesThePortraitBar) {
    ClickVideo& widget = openFullscreen();
    countSeeks(widget);
    scene.w.step();
    // Half of the clip's 100 frames is frame 50. Setting the bar also pauses the player and copies
    // the value to the portrait bar.
    view().seekBarLandscape->setValue(0.5f);
    EXPECT_TRUE(player(widget).isPaused());
    EXPECT_FLOAT_EQ(view().seekBarPortrait->value(), 0.5f);
    ASSERT_TRUE(scene.w.stepUntil([&] { return !seeks.empty(); }, 50));
    // The further steps give a second seek, set off by the copied value on the portrait bar, time
    // to appear in the list.
    scene.w.step(20);
    EXPECT_EQ(seeks, std::vector<std::int64_t>{50});
    EXPECT_EQ(player(widget).frame(), 50);
    EXPECT_FLOAT_EQ(view().seekBarLandscape->value(), 0.5f) << "a paused player leaves the bars";
}

TEST_F(FullscreenVideo, PlaybackMovesTheBarsWithoutSeeking) {
    ClickVideo& widget = openFullscreen();
    countSeeks(widget);
    const float before = view().seekBarLandscape->value();
    // 100 frames of 20 ms, one fixed step each: 2 s of a 4 s clip.
    scene.w.step(100);
    // The bars show the frame divided by 100, so one frame is 0.01 and the tolerance of 0.011 lets
    // a bar lag by a single frame. Two of four seconds move it by about 0.5, well over the 0.4
    // required.
    const float expected = static_cast<float>(player(widget).frame()) / 100.0f;
    EXPECT_GT(view().seekBarLandscape->value(), before + 0.4f);
    EXPECT_NEAR(view().seekBarLandscape->value(), expected, 0.011f);
    EXPECT_NEAR(view().seekBarPortrait->value(), expected, 0.011f);
    // Playback changes the same bars a user drags, so an empty list shows that those changes are
    // not taken for seeks.
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(player(widget).isPlaying());
}

TEST_F(FullscreenVideo, VolumeFollowsTheSetInUseAcrossATurn) {
    // Turned before opening, so that the view starts with its portrait set and the volume is first
    // changed there.
    turn(DeviceOrientation::Portrait);
    ClickVideo& widget = openFullscreen();
    FullscreenVideoPlayer& v = view();
    ASSERT_FALSE(v.isLandscape);
    ASSERT_TRUE(player(widget).isPlaying());
    v.sliderPortrait->setValue(0.3f);
    EXPECT_FLOAT_EQ(volume(widget), 0.3f);
    turn(DeviceOrientation::LandscapeLeft);
    // Confirms that the screen itself has turned, as the checks on the view would otherwise say
    // little.
    ASSERT_GT(scene.w->screen().width(), scene.w->screen().height());
    EXPECT_TRUE(v.isLandscape);
    EXPECT_TRUE(v.landScapeObject->activeSelf());
    EXPECT_FALSE(v.portraitObject->activeSelf());
    // The landscape slider must take over 0.3 from the portrait one; a stale value of its own
    // would change the volume at the turn.
    EXPECT_FLOAT_EQ(v.sliderLandscape->value(), 0.3f);
    EXPECT_FLOAT_EQ(volume(widget), 0.3f);
}

TEST_F(FullscreenVideo, TurnWhilePausedKeepsTheSetUntilPlaybackGoesOn) {
    ClickVideo& widget = openFullscreen();
    FullscreenVideoPlayer& v = view();
    v.pause();
    EXPECT_TRUE(widget.colliderPlay->node().activeSelf()) << "the widget follows the view";
    turn(DeviceOrientation::Portrait);
    // The phone is now upright, but a paused view keeps its landscape set.
    EXPECT_TRUE(v.landScapeObject->activeSelf());
    EXPECT_TRUE(v.isLandscape);
    v.play();
    // The phone is already in portrait, so it is turned away and back to give the view a new
    // change to react to after playback resumes.
    turn(DeviceOrientation::LandscapeLeft);
    turn(DeviceOrientation::Portrait);
    EXPECT_TRUE(v.portraitObject->activeSelf());
    EXPECT_FALSE(v.isLandscape);
}

TEST_F(FullscreenVideo, AfterClosingTheScreenStaysPortraitAndTheVideoPlaysOn) {
    ClickVideo& widget = openFullscreen();
    turn(DeviceOrientation::Portrait);
    EXPECT_LT(scene.w->screen().width(), scene.w->screen().height());
    view().closeAll();
    // The second call finds the view closed already and must not report another 4, which the count
    // at the end confirms.
    view().closeAll();
    EXPECT_EQ(scene.eventsOf("v-1").back(), 4);
    turn(DeviceOrientation::LandscapeLeft);
    EXPECT_LT(scene.w->screen().width(), scene.w->screen().height()) << "landscape is refused";
    EXPECT_TRUE(player(widget).isPlaying());
    EXPECT_FALSE(view().root->activeSelf());
    int closes = 0;
    for (int e : scene.eventsOf("v-1"))
        closes += e == 4;
    EXPECT_EQ(closes, 1) << "a second close does nothing";
}

TEST_F(FullscreenVideo, CleaningLetsGoOfThePlayersPictureWithoutDestroyingIt) {
    ClickVideo& widget = openFullscreen();
    view().closeAll();
    view().cleanVideoPlayer();
    ASSERT_NE(view().videoRawImage->texture, nullptr);
    // The view swaps in a blank texture and drops its reference. The player's texture must stay
    // alive because the widget on the marker still draws it.
    EXPECT_EQ(view().videoRawImage->texture->name, "blank");
    EXPECT_TRUE(player(widget).texture()->alive());
    scene.w.step(5);
    EXPECT_TRUE(player(widget).isPlaying());
}

TEST_F(FullscreenVideo, MarkerClosedWhileFullscreenClosesTheView) {
    openFullscreen();
    // Closing the marker takes the widget and its player away, so the view has to let go of them
    // and clear the showing-content flag.
    scene.closeMarker();
    scene.w.step(2);
    EXPECT_FALSE(view().isOpen());
    EXPECT_FALSE(view().root->activeSelf());
    EXPECT_FALSE(Face3DManager::GetInstance().isShowingContent);
}

TEST_F(FullscreenVideo, VideoWithoutFramesKeepsTheBarsAtZero) {
    TestVideo empty;
    // With no frames, dividing the position by the frame count would be 0/0, so the bars need a
    // value of their own for this case.
    empty.frameCount = 0;
    media().addVideo("http://videos.test/empty.mp4", empty);
    MarkerLayer layer =
        videoLayer("v-0", "http://videos.test/empty.mp4", scene.server.url("/poster.png"));
    layer.autoplay = true;
    ClickVideo& widget = scene.place<ClickVideo>(layer);
    // Either outcome will do for a clip without frames, so the wait ends on both and its result is
    // not asserted.
    scene.w.stepUntilReported([&] { return widget.initialized || widget.failed(); });
    widget.ShowVideoInFullscreen();
    scene.w.step(10);
    for (Slider* bar : {view().seekBarLandscape.get(), view().seekBarPortrait.get()}) {
        EXPECT_EQ(bar->value(), 0.0f);
        EXPECT_FALSE(std::isnan(bar->value()));
    }
    // Dragging the bar of an empty clip and then closing the view only has to run to the end; no
    // value is expected afterwards.
    view().seekBarLandscape->setValue(0.5f);
    scene.w.step(5);
    view().closeAll();
}

}  // namespace
}  // namespace korvel::testing
