/*
 * Streams a video onto a mesh of the widget, with a poster, a control panel and a fullscreen view.
 * OnLoadImageFinish starts prepareVideo_IMP, and the player answers through VideoPrepared or
 * VideoFailed, which set initialized or failed_ for the other methods to read. A tap starts
 * playVideo, or opens or closes the panel while the video plays. showInFullscreen lends the same
 * player to the fullscreen view and routes the view's play and pause events back to sideBarPlay
 * and sideBarPause, so both places share one playback state.
 */
#include "widgets/click_video.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/raw_image.h"
#include "widgets/face3d_manager.h"
#include "widgets/fullscreen_video_player.h"
#include "widgets/menu3d.h"
#include "widgets/orientation_code.h"

namespace korvel {

void ClickVideo::awake() {
    KorvelWidget::awake();
    showPoster(false);
    if (elementCollider)
        elementCollider->setEnabled(false);
    if (playerCtrl3D)
        playerCtrl3D->node().setActive(true);
    if (playButtonOnPause)
        playButtonOnPause->setActive(false);
    if (waiting)
        waiting->setActive(false);
    // Must be found before setVideoRenderer is called, which does nothing while rendererVideo is
    // unset.
    if (playerCtrl3D)
        rendererVideo = playerCtrl3D->node().getComponent<MeshRenderer>();
    setVideoRenderer(false);
    if (controlPanel)
        controlPanel->node().setActive(false);
}

void ClickVideo::onEnable() {
    // With an automatic start requested, the preparation and playVideo decide what is shown.
    // playVideo does not clear the request; sideBarPlay and sideBarPause do.
    if (requestAutoPlay)
        return;
    const bool playing = playerCtrl3D && playerCtrl3D->isPlaying();
    // Rebuilds the look from the player's state: a prepared video shows either its mesh or its
    // poster and takes taps, while an unprepared one shows the poster and the waiting sign and
    // takes none.
    if (initialized) {
        showPoster(!playing);
        if (elementCollider)
            elementCollider->setEnabled(true);
        if (waiting)
            waiting->setActive(false);
        setVideoRenderer(playing);
    } else {
        showPoster(true);
        if (elementCollider)
            elementCollider->setEnabled(false);
        if (waiting)
            waiting->setActive(true);
        setVideoRenderer(false);
    }
}

void ClickVideo::OnLoadImageFinish() {
    KorvelWidget::OnLoadImageFinish();
    if (fullscreenVideoPlayer)
        fsvp = fullscreenVideoPlayer->getComponent<FullscreenVideoPlayer>();
    // Here the height follows the picture: a ratio of 2 gives 0.1 by 0.05.
    if (waiting)
        waiting->transform().setLocalScale({0.1f, 0.1f / ratio, 0.1f});
    // The panel and the play icon get the same height correction, and whichever is not set is
    // skipped. The scale is changed in place, so each further run would divide it again.
    for (Node* node : {controlPanel ? &controlPanel->node() : nullptr, playButtonOnPause.get()}) {
        if (!node)
            continue;
        Vector3 scale = node->transform().localScale();
        scale.y /= ratio;
        node->transform().setLocalScale(scale);
    }
    if (waiting)
        waiting->setActive(true);
    if (playButtonOnPause)
        playButtonOnPause->setActive(true);
    startRoutine(prepareVideo_IMP(requestAutoPlay));
}

// The play argument chooses only between the poster and the waiting sign and sets playOnAwake.
// Whether playback starts is decided in VideoPrepared from requestAutoPlay, so showInFullscreen
// can pass true without starting playVideo.
Routine ClickVideo::prepareVideo_IMP(bool play) {
    if (!playerCtrl3D)
        co_return;
    VideoPlayer& player = *playerCtrl3D;
    if (play) {
        log::info("requestAutoPlay = true");
        player.playOnAwake = true;
        showPoster(false);
        if (waiting)
            waiting->setActive(true);
    } else {
        log::info("requestAutoPlay = false");
        player.playOnAwake = false;
        showPoster(true);
        if (waiting)
            waiting->setActive(false);
    }
    player.waitForFirstFrame = true;
    player.source = VideoSource::Url;
    player.url = widgetUrl;
    player.audioOutputMode = VideoAudioOutputMode::AudioSource;
    // The sound runs through the audio source on the player's node; SetSoundOn, SetSoundOff and
    // showInFullscreen reach it as track 0.
    player.setTargetAudioSource(0, player.node().getComponent<AudioSource>());
    player.isLooping = isLooping;
    // A second preparation (from the fullscreen button) must not call the callbacks twice.
    playerSubscriptions_.clear();
    playerSubscriptions_ +=
        player.prepareCompleted.subscribe([this](VideoPlayer& vp) { VideoPrepared(vp); });
    playerSubscriptions_ +=
        player.loopPointReached.subscribe([this](VideoPlayer& vp) { VideoLoopingPoint(vp); });
    playerSubscriptions_ += player.errorReceived.subscribe(
        [this](VideoPlayer& vp, const std::string& message) { VideoFailed(vp, message); });
    // Cleared before prepare, so that an error reported by this attempt is not wiped out.
    failed_ = false;
    player.prepare();
    log::info("Video prepare !!!!!!");
    co_await nextFrame();
}

void ClickVideo::VideoFailed(VideoPlayer&, const std::string& message) {
    log::error("Video of layer " + bddid + " not played (" + widgetUrl + "): " + message);
    // Also ends the wait in showInFullscreen, which would otherwise go on for a video that never
    // becomes prepared.
    failed_ = true;
    if (errorOccurFlag)
        errorOccurFlag->setActive(true);
    showPoster(true);
    if (elementCollider)
        elementCollider->setEnabled(false);
    if (waiting)
        waiting->setActive(false);
    setVideoRenderer(false);
}

void ClickVideo::VideoPrepared(VideoPlayer& vp) {
    log::info(std::string("Video Prepared ") + (vp.isPrepared() ? "True" : "False"));
    if (waiting)
        waiting->setActive(false);
    if (elementCollider)
        elementCollider->setEnabled(true);
    // Switches onEnable to its prepared branch and tells onDestroy that the player has to be
    // stopped.
    initialized = true;
    FinishLoadContent();
    if (requestAutoPlay)
        startRoutine(playVideo());
}

// Reports a start as event 1 followed by a code for the current screen orientation. Both playVideo
// and sideBarPlay use it, so a start from the panel is reported like one from a tap.
void ClickVideo::raiseStartEvents() {
    AddEventOnContent(1);
    AddEventOnContent(orientationCode(world().screen()));
}

Routine ClickVideo::playVideo() {
    raiseStartEvents();
    if (!playerCtrl3D)
        co_return;
    setVideoRenderer(true);
    showPoster(false);
    playerCtrl3D->play();
    playerCtrl3D->skipOnDrop = true;
    for (int i = 0; i < 10; ++i)
        co_await nextFrame();
    // Switched on again after the ten frames, so that the mesh ends up visible even if it was
    // turned off during the wait. The pause button replaces the play button only now.
    setVideoRenderer(true);
    setNodeActive(colliderPlay, false);
    setNodeActive(colliderPause, true);
}

void ClickVideo::VideoLoopingPoint(VideoPlayer&) {
    // A looping video has no end to show, so the mesh and an open panel are left alone.
    if (isLooping)
        return;
    showPoster(true);
    if (controlPanel)
        controlPanel->node().setActive(false);
    setVideoRenderer(false);
}

bool ClickVideo::panelOpen() const {
    return controlPanel && controlPanel->status == MenuBurgerStatus::OPENED;
}

void ClickVideo::TriggerAction() {
    if (!playerCtrl3D || !playerCtrl3D->isPlaying()) {
        startRoutine(playVideo());
    } else if (panelOpen()) {
        controlPanel->CloseMenu();
    } else if (controlPanel) {
        // The panel's node is inactive after awake and after the end of a video, so it is
        // activated before the menu is opened.
        controlPanel->node().setActive(true);
        controlPanel->OpenMenu();
    }
}

void ClickVideo::TriggerWidgetAction(Collider* collider) {
    // A tap on anything but the widget's own collider closes an open panel. A null collider is
    // tested first, as it would equal an unset elementCollider.
    if (collider && collider == elementCollider.get())
        TriggerAction();
    else if (panelOpen())
        controlPanel->CloseMenu();
    canClick = true;
}

void ClickVideo::update() {
    KorvelWidget::update();
    // Checked after the base update so that it wins: a widget being destroyed, or a touch with two
    // or more fingers, gives no click.
    if (isMarkedForDestroy || world().input().touchCount() >= 2)
        canClick = false;
}

// Serves the fullscreen view's play event as well, so the buttons, the poster and the reported
// events stay in step with the player. playOnAwake records the last choice: true here, false in
// sideBarPause.
void ClickVideo::sideBarPlay() {
    setNodeActive(colliderPlay, false);
    setNodeActive(colliderPause, true);
    setVideoRenderer(true);
    showPoster(false);
    requestAutoPlay = false;
    if (playerCtrl3D) {
        playerCtrl3D->play();
        playerCtrl3D->playOnAwake = true;
    }
    raiseStartEvents();
}

void ClickVideo::sideBarPause() {
    setNodeActive(colliderPlay, true);
    setNodeActive(colliderPause, false);
    // A pause by hand also cancels a pending automatic start, which VideoPrepared would otherwise
    // carry out.
    requestAutoPlay = false;
    if (playerCtrl3D) {
        playerCtrl3D->pause();
        playerCtrl3D->playOnAwake = false;
    }
    AddEventOnContent(2);
}

void ClickVideo::SetSoundOff() {
    // The two buttons trade places: once the sound is off, only the button that turns it on is
    // shown.
    setNodeActive(colliderSoundOn, true);
    setNodeActive(colliderSoundOff, false);
    if (AudioSource* audio = playerCtrl3D ? playerCtrl3D->getTargetAudioSource(0) : nullptr)
        audio->setVolume(0.0f);
    AddEventOnContent(6);
}

void ClickVideo::SetSoundOn() {
    setNodeActive(colliderSoundOn, false);
    setNodeActive(colliderSoundOff, true);
    if (AudioSource* audio = playerCtrl3D ? playerCtrl3D->getTargetAudioSource(0) : nullptr)
        audio->setVolume(1.0f);
    AddEventOnContent(5);
}

void ClickVideo::ShowVideoInFullscreen() {
    Screen& screen = world().screen();
    // All four orientations are allowed before the view opens, since showInFullscreen picks the
    // landscape or portrait layout from the screen's size.
    screen.autorotateToPortrait = true;
    screen.autorotateToPortraitUpsideDown = true;
    screen.autorotateToLandscapeLeft = true;
    screen.autorotateToLandscapeRight = true;
    screen.setOrientation(ScreenOrientation::AutoRotation);
    startRoutine(showInFullscreen());
    AddEventOnContent(3);
    // The event belongs to the class and not to one view, so the widget listens only from opening
    // to closing. Otherwise it would report event 4 for a view opened by another widget.
    closeSubscription_ = FullscreenVideoPlayer::hideVideoFullscreenRequestEvt.subscribe(
        [this] { CloseVideoFullscreen(); });
}

Routine ClickVideo::showInFullscreen() {
    // Opened before the poster arrived, the view is not looked up yet.
    if (!fsvp && fullscreenVideoPlayer)
        fsvp = fullscreenVideoPlayer->getComponent<FullscreenVideoPlayer>();
    if (!playerCtrl3D || !fsvp)
        co_return;
    if (!playerCtrl3D->isPrepared()) {
        startRoutine(prepareVideo_IMP(true));
        // Waits frame by frame until the player is prepared, has failed or is gone. The references
        // are tested again afterwards because they may change while the routine is suspended.
        while (playerCtrl3D && !playerCtrl3D->isPrepared() && !failed_)
            co_await endOfFrame();
        if (!playerCtrl3D || failed_ || !fsvp) {
            // Nothing to show: the screen goes back to portrait and the view stays closed.
            Screen& screen = world().screen();
            screen.autorotateToLandscapeLeft = false;
            screen.autorotateToLandscapeRight = false;
            screen.setOrientation(ScreenOrientation::AutoRotation);
            closeSubscription_.reset();
            co_return;
        }
    }
    FullscreenVideoPlayer& view = *fsvp;
    VideoPlayer& player = *playerCtrl3D;
    view.videoPlayer = player;
    if (video_Raw) {
        if (auto* fitter = video_Raw->node().getComponent<AspectRatioFitter>()) {
            // The configured size comes before the player's own: 1920 by 1080 gives about 1.78,
            // where integer division would give 1. With neither size known, the fitter keeps its
            // ratio.
            if (vidWidth > 0 && vidHeight > 0)
                fitter->aspectRatio = static_cast<float>(vidWidth) / static_cast<float>(vidHeight);
            else if (player.width() > 0 && player.height() > 0)
                fitter->aspectRatio =
                    static_cast<float>(player.width()) / static_cast<float>(player.height());
        }
    }
    setVideoRenderer(true);
    // Opening the view again must not add a second pair of handlers, or one press would pause or
    // play twice.
    fullscreenSubscriptions_.clear();
    fullscreenSubscriptions_ += view.pauseVideoFullscreenEvt.subscribe([this] { sideBarPause(); });
    fullscreenSubscriptions_ += view.playVideoFullscreenEvt.subscribe([this] { sideBarPlay(); });
    view.widgetVideo = *this;
    // The paused and muted states are read before the view starts the video and are applied again
    // after it, because starting it may change them.
    const bool paused = player.isPaused();
    AudioSource* audio = player.getTargetAudioSource(0);
    const bool muted = audio && audio->volume() == 0.0f;
    const Screen& screen = world().screen();
    // A square screen takes the portrait layout.
    if (screen.width() > screen.height())
        view.playVideoLandscape();
    else
        view.playVideoPortrait();
    if (paused)
        view.pause();
    if (muted)
        view.Mute();
    if (faceMng)
        faceMng->isShowingContent = true;
}

// Called through closeSubscription_, which it then drops, so one opening reports event 4 once. The
// play and pause handlers stay until Close.
void ClickVideo::CloseVideoFullscreen() {
    AddEventOnContent(4);
    closeSubscription_.reset();
}

void ClickVideo::Close() {
    if (playerCtrl3D)
        playerCtrl3D->playOnAwake = requestAutoPlay;
    fullscreenSubscriptions_.clear();
}

Routine ClickVideo::PopMenu() {
    if (!controlPanel)
        co_return;
    controlPanel->node().setActive(true);
    controlPanel->OpenMenu();
    co_await seconds(closeMenuAfterXSeconds);
    // The panel may have gone during the wait, which is 5 seconds by default, so it is tested
    // again.
    if (controlPanel)
        controlPanel->CloseMenu();
}

void ClickVideo::onDestroy() {
    log::info("deleting video player");
    // From now on update refuses clicks. The subscriptions are dropped next because their
    // callbacks capture this widget.
    isMarkedForDestroy = true;
    closeSubscription_.reset();
    fullscreenSubscriptions_.clear();
    if (playerCtrl3D) {
        VideoPlayer& player = *playerCtrl3D;
        playerSubscriptions_.clear();
        // Only a player that was once prepared is stopped and detached from its sound; it is
        // destroyed in either case.
        if (initialized) {
            player.isLooping = false;
            player.stop();
            player.enableAudioTrack(0, false);
            player.audioOutputMode = VideoAudioOutputMode::None;
        }
        world().destroy(player);
    }
    log::info("deleting video player DONE");
    KorvelWidget::onDestroy();
}

void ClickVideo::showPoster(bool shown) {
    if (imagePlane)
        imagePlane->node().setActive(shown);
}

// Switches the whole node of the button, so its picture goes along with its collider.
void ClickVideo::setNodeActive(const Ref<Collider>& collider, bool active) {
    if (collider)
        collider->node().setActive(active);
}

void ClickVideo::setVideoRenderer(bool enabled) {
    if (rendererVideo)
        rendererVideo->setEnabled(enabled);
}

}  // namespace korvel
