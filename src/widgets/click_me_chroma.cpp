/*
 * Plays a video whose background colour is keyed out by the material of its mesh. After the poster
 * has loaded, prepareVideo_IMP sets up the player and the material, and VideoPrepared then starts
 * playChromakey if requestAutoPlay is set; otherwise the poster waits for a tap. At the end of a
 * video that does not loop, VideoLoopingPoint brings back the poster and the collider, so that
 * TriggerAction can play it again. Player errors and exceptions during the setup meet in fail.
 */
#include "widgets/click_me_chroma.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/color_utility.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "widgets/orientation_code.h"

namespace korvel {

void ClickMeChroma::awake() {
    KorvelWidget::awake();
    showPoster(false);
    setCollider(false);
    if (playerChromakey) {
        playerChromakey->setActive(true);
        // Looked up before the renderer is switched off below. The mesh stays hidden until
        // playChromakey shows it.
        rendererVideo = playerChromakey->getComponent<MeshRenderer>();
    }
    if (waiting)
        waiting->setActive(false);
    if (rendererVideo)
        rendererVideo->setEnabled(false);
}

void ClickMeChroma::OnLoadImageFinish() {
    // Only the width follows the picture: a ratio of 1.5 gives 0.15 by 0.1.
    if (waiting)
        waiting->transform().setLocalScale({ratio * 0.1f, 0.1f, 0.1f});
    startRoutine(prepareVideo_IMP());
}

Routine ClickMeChroma::prepareVideo_IMP() {
    if (!videoPlayer)
        co_return;
    VideoPlayer& player = *videoPlayer;
    if (requestAutoPlay) {
        log::info("requestAutoPlay = true");
        player.playOnAwake = true;
        showPoster(false);
        setCollider(false);
        if (waiting)
            waiting->setActive(true);
    } else {
        log::info("requestAutoPlay = false");
        player.playOnAwake = false;
        showPoster(true);
        setCollider(true);
        if (waiting)
            waiting->setActive(false);
    }
    player.waitForFirstFrame = true;
    try {
        player.source = VideoSource::Url;
        player.url = widgetUrl;
        player.audioOutputMode = VideoAudioOutputMode::AudioSource;
        player.setTargetAudioSource(0, player.node().getComponent<AudioSource>());
        player.isLooping = isLooping;
        // Drops the handlers of an earlier preparation, which would otherwise run a second time
        // for each event.
        playerSubscriptions_.clear();
        playerSubscriptions_ +=
            player.prepareCompleted.subscribe([this](VideoPlayer& vp) { VideoPrepared(vp); });
        playerSubscriptions_ +=
            player.loopPointReached.subscribe([this](VideoPlayer& vp) { VideoLoopingPoint(vp); });
        playerSubscriptions_ += player.errorReceived.subscribe(
            [this](VideoPlayer&, const std::string& message) { fail(message); });
        player.prepare();
        // Without a material there is nothing to key the colour with, so this goes to fail through
        // the catch below.
        if (!rendererVideo || !rendererVideo->material())
            throw std::runtime_error("the keyed mesh has no material");
        const std::shared_ptr<Material> material = rendererVideo->material();
        // A colour that cannot be parsed leaves the material's own key colour in place.
        if (const auto key = parseHtmlColor(chromaColor))
            material->setColor("_keyingColor", *key);
        // The tolerance is scaled down by ten: 4 becomes a threshold of 0.4.
        material->setFloat("_thresh", chromaTolerance / 10.0f);
        log::info("Video chroma prepare !!!!!!");
    } catch (const std::exception& error) {
        fail(error.what());
    }
    co_await nextFrame();
}

// Falls back to the poster with the error sign. The collider stays off, so a tap cannot start the
// failed video.
void ClickMeChroma::fail(const std::string& message) {
    log::error("Keyed video of layer " + bddid + " not played (" + widgetUrl + "): " + message);
    if (errorOccurFlag)
        errorOccurFlag->setActive(true);
    if (playerChromakey)
        playerChromakey->setActive(false);
    setCollider(false);
    showPoster(true);
    if (waiting)
        waiting->setActive(false);
}

void ClickMeChroma::VideoPrepared(VideoPlayer&) {
    log::info("VideoChroma Prepared");
    if (waiting)
        waiting->setActive(false);
    FinishLoadContent();
    // Until this is set, update holds canClick at false.
    initialized = true;
    if (requestAutoPlay)
        startRoutine(playChromakey());
}

Routine ClickMeChroma::playChromakey() {
    AddEventOnContent(1);
    AddEventOnContent(orientationCode(world().screen()));
    if (!videoPlayer)
        co_return;
    // The automatic start is used up here; later plays come from taps.
    requestAutoPlay = false;
    videoPlayer->playOnAwake = true;
    showPoster(false);
    setCollider(false);
    videoPlayer->play();
    videoPlayer->isLooping = isLooping;
    videoPlayer->skipOnDrop = true;
    // Gives the player ten frames before the mesh is first shown. On a replay the mesh is already
    // on, since VideoLoopingPoint does not hide it.
    for (int i = 0; i < 10; ++i)
        co_await nextFrame();
    if (rendererVideo)
        rendererVideo->setEnabled(true);
}

void ClickMeChroma::VideoLoopingPoint(VideoPlayer&) {
    // A looping video goes straight on, so the poster and the collider stay off.
    if (isLooping)
        return;
    showPoster(true);
    setCollider(true);
}

void ClickMeChroma::TriggerAction() {
    startRoutine(playChromakey());
}

void ClickMeChroma::update() {
    KorvelWidget::update();
    // Runs after the base update so that it has the last word: no click counts before the video is
    // prepared or while two or more fingers touch the screen.
    if (!initialized || world().input().touchCount() >= 2)
        canClick = false;
}

void ClickMeChroma::onDestroy() {
    if (videoPlayer) {
        VideoPlayer& player = *videoPlayer;
        player.stop();
        // The handlers capture this widget, so they are dropped before the player and the widget
        // go away.
        playerSubscriptions_.clear();
        player.enableAudioTrack(0, false);
        player.audioOutputMode = VideoAudioOutputMode::None;
        // The widget disposes of the player itself, after its sound output has been detached.
        world().destroy(player);
    }
    log::info("deleting chroma video player DONE");
    KorvelWidget::onDestroy();
}

void ClickMeChroma::showPoster(bool shown) {
    if (imagePlane)
        imagePlane->node().setActive(shown);
}

void ClickMeChroma::setCollider(bool enabled) {
    if (elementCollider)
        elementCollider->setEnabled(enabled);
}

}  // namespace korvel
