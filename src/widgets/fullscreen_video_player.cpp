/*
 * Plays a widget's video over the whole screen with two mirrored sets of controls, of which
 * `isLandscape` names the current one. A widget hands over `videoPlayer` and `widgetVideo`, then
 * one of the two playVideo calls opens the view and starts the playVideo routine. While the video
 * plays, rotation events swap the layouts and fixedUpdate moves the seek bars; a move by the user
 * goes through setFrame, which pauses and seeks. closeAll undoes the opening and lets go of the
 * widget and its player.
 */
#include "widgets/fullscreen_video_player.h"

#include <algorithm>
#include <memory>

#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/render/texture2d.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/slider.h"
#include "shell/check_for_orientation.h"
#include "ui/dynamic_object.h"
#include "widgets/click_video.h"
#include "widgets/face3d_manager.h"

namespace korvel {

namespace {

void setActive(const Ref<Node>& node, bool active) {
    if (node)
        node->setActive(active);
}

}  // namespace

void FullscreenVideoPlayer::start() {
    setActive(root, false);
    setActive(landScapeObject, false);
    setActive(portraitObject, false);
    if (panelLandscape)
        panelLandscape->PlayHideTransition();
    if (panelPortrait)
        panelPortrait->PlayHideTransition();
    // Both handlers capture `this`, so the subscriptions must end before the object does;
    // cleanVideoPlayer and onDestroy each drop them.
    orientationSubscription_ = CheckForOrientation::OnOrientationChange.subscribe(
        [this](DeviceOrientation o) { UpdateOrientation(o); });
    resolutionSubscription_ = CheckForOrientation::OnResolutionChange.subscribe(
        [this](Vector2 r) { UpdateResolution(r); });
}

void FullscreenVideoPlayer::playVideoLandscape() {
    if (contentManager.hideGUI)
        contentManager.hideGUI();
    // `videoPlayer` and `widgetVideo` must be set before this point: update closes an open view
    // that lacks either.
    open_ = true;
    startRoutine(playVideo());
    ShowLandscapeUI();
}

void FullscreenVideoPlayer::playVideoPortrait() {
    if (contentManager.hideGUI)
        contentManager.hideGUI();
    open_ = true;
    startRoutine(playVideo());
    ShowPortraitUI();
}

bool FullscreenVideoPlayer::playing() const {
    return videoPlayer && videoPlayer->isPlaying();
}

// A video without frames, or before its first one, stands at 0.
double FullscreenVideoPlayer::playedFraction() const {
    if (!videoPlayer || videoPlayer->frameCount() <= 0)
        return 0.0;
    // Frame 75 of 300 gives 0.25; a negative frame number counts as 0, and the clamp keeps the
    // result within a slider's range.
    const double fraction = static_cast<double>(std::max<std::int64_t>(videoPlayer->frame(), 0)) /
                            static_cast<double>(videoPlayer->frameCount());
    return std::clamp(fraction, 0.0, 1.0);
}

// Sets up the controls and starts playback in one go, with no suspension until the last line, so
// no other code of the frame loop sees a half-prepared view.
Routine FullscreenVideoPlayer::playVideo() {
    setActive(root, true);
    // The bars move silently because the listeners that fixedUpdate attaches would run setFrame,
    // which pauses the video.
    for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
        if (bar)
            bar->setValueWithoutNotify(static_cast<float>(playedFraction()));
    }
    for (const Ref<Slider>& volume : {sliderLandscape, sliderPortrait}) {
        if (volume)
            volume->setValue(1.0f);
    }
    for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
        if (bar)
            bar->interactable = false;
    }
    setVolume();
    play();
    if (videoRawImage && videoPlayer)
        videoRawImage->texture = videoPlayer->texture();
    for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
        if (bar)
            bar->interactable = true;
    }
    // Toggles the panel after three seconds, so one that is showing by then slides away. closeAll
    // cancels the call by this name, which must stay the same in both places.
    invoke(
        "hideShowPanel", [this] { hideShowPanel(); }, 3.0f);
    co_await nextFrame();
}

void FullscreenVideoPlayer::ShowLandscapeUI() {
    setActive(landScapeObject, true);
    setActive(portraitObject, false);
    isLandscape = true;
    // The volume chosen on the other layout's slider is carried over, so turning the device does
    // not change it.
    if (sliderLandscape && sliderPortrait)
        sliderLandscape->setValue(sliderPortrait->value());
    if (panelLandscape)
        panelLandscape->PlayShowTransition();
}

void FullscreenVideoPlayer::ShowPortraitUI() {
    setActive(portraitObject, true);
    setActive(landScapeObject, false);
    isLandscape = false;
    if (sliderLandscape && sliderPortrait)
        sliderPortrait->setValue(sliderLandscape->value());
    if (panelPortrait)
        panelPortrait->PlayShowTransition();
}

void FullscreenVideoPlayer::UpdateOrientation(DeviceOrientation orientation) {
    // A paused video keeps its layout when the device turns.
    if (!playing())
        return;
    switch (orientation) {
        case DeviceOrientation::Portrait:
        case DeviceOrientation::PortraitUpsideDown:
            ShowPortraitUI();
            isLandscape = false;
            break;
        case DeviceOrientation::LandscapeLeft:
        case DeviceOrientation::LandscapeRight:
            ShowLandscapeUI();
            isLandscape = true;
            break;
        // Positions such as lying flat say nothing about portrait or landscape, so the layout
        // stays as it is.
        default:
            break;
    }
}

void FullscreenVideoPlayer::UpdateResolution(Vector2 resolution) {
    // 1920 by 1080 counts as landscape; a square screen counts as portrait.
    UpdateOrientation(resolution.x > resolution.y ? DeviceOrientation::LandscapeLeft
                                                  : DeviceOrientation::Portrait);
}

// Sets the buttons of both layouts, so the hidden one is already right when the device turns.
// Exactly one of play and pause is meant to show in each.
void FullscreenVideoPlayer::setPlayButtons(bool playShown) {
    setActive(playButtonLandscape, playShown);
    setActive(playButtonPortrait, playShown);
    setActive(pauseButtonLandscape, !playShown);
    setActive(pauseButtonPortrait, !playShown);
}

void FullscreenVideoPlayer::play() {
    setPlayButtons(false);
    if (videoPlayer)
        videoPlayer->play();
    if (!playVideoFullscreenEvt.empty())
        playVideoFullscreenEvt.raise();
}

void FullscreenVideoPlayer::pause() {
    setPlayButtons(true);
    if (videoPlayer)
        videoPlayer->pause();
    if (!pauseVideoFullscreenEvt.empty())
        pauseVideoFullscreenEvt.raise();
}

void FullscreenVideoPlayer::setVolume() {
    AudioSource* audio = videoPlayer ? videoPlayer->getTargetAudioSource(0) : nullptr;
    // Only the current layout's slider decides, so `isLandscape` must be up to date before the
    // call. Without a player, an audio source or that slider the volume stays as it was.
    const Ref<Slider>& slider = isLandscape ? sliderLandscape : sliderPortrait;
    if (audio && slider)
        audio->setVolume(slider->value());
}

void FullscreenVideoPlayer::Mute() {
    for (const Ref<Slider>& volume : {sliderLandscape, sliderPortrait}) {
        // Moved without notifying, so the source has to be silenced directly below.
        if (volume)
            volume->setValueWithoutNotify(0.0f);
    }
    if (AudioSource* audio = videoPlayer ? videoPlayer->getTargetAudioSource(0) : nullptr)
        audio->setVolume(0.0f);
}

void FullscreenVideoPlayer::listenToSeekBar(Slider& bar) {
    // The reported value is ignored: setFrame reads the bar of the current layout itself.
    bar.onValueChanged.add(*this, [this](float) { setFrame(); });
}

// The player moves the bars with no listener on them, so that only a move by the user seeks.
void FullscreenVideoPlayer::fixedUpdate() {
    // Clearing also stops listeners from piling up, since every fixed step adds one to each bar. A
    // listener added elsewhere is lost here too.
    for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
        if (bar)
            bar->onValueChanged.clear();
    }
    if (playing()) {
        for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
            if (bar)
                bar->setValue(static_cast<float>(playedFraction()));
        }
    }
    // Done even while the video is paused, so that the user can still seek then.
    for (const Ref<Slider>& bar : {seekBarLandscape, seekBarPortrait}) {
        if (bar)
            listenToSeekBar(*bar);
    }
}

void FullscreenVideoPlayer::setFrame() {
    // Pausing comes first: fixedUpdate moves the bars only during playback, so it no longer pulls
    // the bar away from the user's finger. Playback stays paused until play is called.
    pause();
    Slider* source = isLandscape ? seekBarLandscape.get() : seekBarPortrait.get();
    Slider* mirror = isLandscape ? seekBarPortrait.get() : seekBarLandscape.get();
    if (!source || !videoPlayer)
        return;
    // A bar at 0.5 in a video of 300 frames seeks to frame 150.
    const auto frame = static_cast<std::int64_t>(static_cast<double>(source->value()) *
                                                 static_cast<double>(videoPlayer->frameCount()));
    videoPlayer->setFrame(frame);
    if (mirror) {
        // Without its listener the mirror can follow the source bar without calling setFrame
        // again.
        mirror->onValueChanged.clear();
        mirror->setValue(source->value());
        listenToSeekBar(*mirror);
    }
    seekSubscription_ = videoPlayer->seekCompleted.subscribe([](VideoPlayer&) {});
}

void FullscreenVideoPlayer::hideShowPanel() {
    const Screen& screen = world().screen();
    // Chosen by the screen's present size, not by `isLandscape`; a square screen takes the
    // portrait panel.
    DynamicObject* panel =
        screen.width() > screen.height() ? panelLandscape.get() : panelPortrait.get();
    if (!panel)
        return;
    // Any state other than SHOW leads to showing the panel.
    if (panel->statusDO != DynamicObject::StatusDO::SHOW)
        panel->PlayShowTransition();
    else
        panel->PlayHideTransition();
}

// A widget destroyed with its marker while the view is open takes its player along: the view
// closes instead of showing a dead picture.
void FullscreenVideoPlayer::update() {
    if (open_ && (!videoPlayer || !widgetVideo))
        closeAll();
}

void FullscreenVideoPlayer::closeAll() {
    if (!open_)
        return;
    // Cleared before the events and calls below, so a call that comes back into closeAll returns
    // at once and nothing is closed twice.
    open_ = false;
    cancelInvoke("hideShowPanel");
    Screen& screen = world().screen();
    // Auto-rotation is left on for the two portrait positions only.
    screen.autorotateToPortrait = true;
    screen.autorotateToPortraitUpsideDown = true;
    screen.autorotateToLandscapeLeft = false;
    screen.autorotateToLandscapeRight = false;
    screen.setOrientation(ScreenOrientation::AutoRotation);
    if (!hideVideoFullscreenRequestEvt.empty())
        hideVideoFullscreenRequestEvt.raise();
    Face3DManager::GetInstance().isShowingContent = false;
    // Must come before `widgetVideo` is cleared below, or the widget would never learn that the
    // view closed.
    if (widgetVideo)
        widgetVideo->Close();
    // This subscription is on the widget's player, so it ends before the reference to that player
    // is dropped.
    seekSubscription_.reset();
    videoPlayer = {};
    widgetVideo = {};
    setActive(landScapeObject, false);
    setActive(portraitObject, false);
    setActive(root, false);
    if (contentManager.showGUI)
        contentManager.showGUI();
}

// The picture belongs to the player, which lives on with the widget: the view lets go of it and
// shows a blank texture instead of destroying it.
void FullscreenVideoPlayer::cleanVideoPlayer() {
    if (videoRawImage) {
        const std::shared_ptr<Texture>& shown = videoRawImage->texture;
        if (shown && shown->name != "blank") {
            auto blank = std::make_shared<Texture2D>(2, 2);
            blank->name = "blank";
            blank->apply();
            videoRawImage->texture = blank;
        }
    }
    // The layout no longer follows rotation after this, since only start subscribes.
    orientationSubscription_.reset();
    resolutionSubscription_.reset();
}

void FullscreenVideoPlayer::onDestroy() {
    orientationSubscription_.reset();
    resolutionSubscription_.reset();
    seekSubscription_.reset();
}

}  // namespace korvel
