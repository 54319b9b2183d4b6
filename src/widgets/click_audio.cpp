/*
 * Downloads a sound for a marker widget and plays or pauses it on taps. When the picture has
 * loaded, OnLoadImageFinish starts LoadAudio, which waits for the clip, hands it to the audio
 * source, opens the widget to taps and plays at once if requestAutoPlay is set. Taps pass from
 * TriggerWidgetAction to TriggerAction, which chooses between playAudio and pauseAudio. Failures
 * in loading or starting end in showError, which logs them and switches on the error sign.
 */
#include "widgets/click_audio.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/render/renderer.h"
#include "platform/http_client.h"

namespace korvel {

void ClickAudio::awake() {
    KorvelWidget::awake();
    if (imagePlane)
        imagePlane->node().setActive(true);
    if (elementCollider)
        elementCollider->setEnabled(false);
}

void ClickAudio::onEnable() {
    if (playButtonOnPause && audioPlayer)
        playButtonOnPause->setActive(!audioPlayer->playOnAwake);
    if (elementCollider)
        elementCollider->setEnabled(!(playButtonOnPause && playButtonOnPause->activeInHierarchy()));
}

void ClickAudio::OnLoadImageFinish() {
    if (playButtonOnPause) {
        Vector3 scale = playButtonOnPause->transform().localScale();
        // Divides the current height in place: with a ratio of 2, a y scale of 1 becomes 0.5. A
        // second run would divide it again.
        scale.y /= ratio;
        playButtonOnPause->transform().setLocalScale(scale);
    }
    startRoutine(LoadAudio());
}

Routine ClickAudio::LoadAudio() {
    HttpClient* http = world().service<HttpClient>();
    if (!http) {
        showError("no HTTP client");
        co_return;
    }
    HttpRequest request = http->getAudioClip(widgetUrl, AudioFormat::Mpeg);
    co_await request;
    try {
        if (!audioPlayer)
            throw std::runtime_error("the widget has no audio source");
        audioPlayer->setClip(request.audioClip());
        // From here on TriggerWidgetAction also accepts taps on the play icon.
        loaded_ = true;
        if (elementCollider)
            elementCollider->setEnabled(true);
        if (playButtonOnPause)
            playButtonOnPause->setActive(!requestAutoPlay);
        FinishLoadContent();
        // Must come before playAudio, which clears requestAutoPlay. onEnable reads playOnAwake
        // later to decide whether the icon is shown.
        audioPlayer->playOnAwake = requestAutoPlay;
        if (requestAutoPlay)
            playAudio();
    } catch (const std::exception& error) {
        // The request's own error says more than the exception it led to, so the exception text is
        // used only when the request reports none.
        showError(request.error().empty() ? std::string(error.what()) : request.error());
    }
}

void ClickAudio::showError(const std::string& message) {
    log::error("Sound of layer " + bddid + " not played (" + widgetUrl + "): " + message);
    if (errorOccurFlag)
        errorOccurFlag->setActive(true);
}

void ClickAudio::playAudio() {
    AddEventOnContent(1);
    requestAutoPlay = false;
    try {
        if (playButtonOnPause)
            playButtonOnPause->setActive(false);
        // Thrown so that a missing source or clip takes the same path to showError as a failure
        // inside play.
        if (!audioPlayer || !audioPlayer->clip())
            throw std::runtime_error("no sound loaded");
        audioPlayer->play();
        // Puts the volume back to 1, so a sound muted by audioOff is heard again on the next play.
        audioOn();
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

void ClickAudio::audioOn() {
    if (audioPlayer)
        audioPlayer->setVolume(1.0f);
    AddEventOnContent(5);
}

void ClickAudio::audioOff() {
    if (audioPlayer)
        audioPlayer->setVolume(0.0f);
    AddEventOnContent(6);
}

void ClickAudio::pauseAudio() {
    if (playButtonOnPause)
        playButtonOnPause->setActive(true);
    requestAutoPlay = false;
    if (audioPlayer)
        audioPlayer->pause();
    AddEventOnContent(2);
}

void ClickAudio::TriggerAction() {
    if (audioPlayer && audioPlayer->isPlaying()) {
        pauseAudio();
    } else {
        playAudio();
        // Sends a paused sound back to its beginning instead of letting it go on where it stopped.
        if (audioPlayer)
            audioPlayer->setTime(0.0f);
    }
}

void ClickAudio::TriggerWidgetAction(Collider* collider) {
    // The null test comes first because a null collider would otherwise equal an unset
    // elementCollider and count as a tap.
    const bool own = collider && collider == elementCollider.get();
    const bool icon = collider && loaded_ && collider == playButtonCollider.get();
    if (own || icon)
        TriggerAction();
    canClick = true;
}

}  // namespace korvel
