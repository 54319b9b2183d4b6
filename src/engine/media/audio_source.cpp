/*
 * Keeps the playback state of a sound and passes each change on to a backend voice if there is
 * one. The voice is created on first need, and the state is never read back from it: update()
 * advances the position from the world's delta time. Every method therefore works without a voice.
 */
#include "engine/media/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/media/media_backend.h"

namespace korvel {

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

// Without a backend or voice this returns null and tries again at the next call. A new voice
// receives all state set so far.
AudioVoice* AudioSource::voice() {
    if (voice_)
        return voice_.get();
    MediaBackend* backend = world().service<MediaBackend>();
    if (!backend)
        return nullptr;
    voice_ = backend->createVoice();
    if (voice_) {
        voice_->setVolume(volume_);
        voice_->setMute(mute_);
        voice_->setLoop(loop_);
        // Setting the clip rewinds the voice, so the position has to follow it.
        voice_->setClip(clip_);
        voice_->setPosition(position_);
    }
    return voice_.get();
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    clip_ = std::move(clip);
    playing_ = false;
    position_ = 0;
    carry_ = 0.0;
    if (voice_)
        voice_->setClip(clip_);
}

void AudioSource::play() {
    if (!clip_ || !clip_->alive() || clip_->samples() == 0)
        return;
    // The position may rest at the very end, for example after setTimeSamples(); playing then
    // starts over.
    if (position_ >= clip_->samples())
        position_ = 0;
    playing_ = true;
    if (AudioVoice* v = voice()) {
        v->setPosition(position_);
        v->play();
    }
}

void AudioSource::pause() {
    playing_ = false;
    if (voice_)
        voice_->pause();
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0;
    carry_ = 0.0;
    if (voice_)
        voice_->stop();
}

float AudioSource::time() const {
    if (!clip_)
        return 0.0f;
    // Divides in double, since a float can't hold large frame counts exactly.
    return static_cast<float>(static_cast<double>(position_) / clip_->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!clip_ || !std::isfinite(seconds))
        return;
    setTimeSamples(std::llround(static_cast<double>(seconds) * clip_->frequency()));
}

void AudioSource::setTimeSamples(std::int64_t samples) {
    if (!clip_)
        return;
    position_ = std::clamp<std::int64_t>(samples, 0, clip_->samples());
    // The fraction belonged to the old position.
    carry_ = 0.0;
    if (voice_)
        voice_->setPosition(position_);
}

void AudioSource::setVolume(float volume) {
    // A NaN or infinite volume keeps the previous one.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : volume_;
    if (voice_)
        voice_->setVolume(volume_);
}

void AudioSource::setMute(bool mute) {
    mute_ = mute;
    if (voice_)
        voice_->setMute(mute_);
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    if (voice_)
        voice_->setLoop(loop_);
}

// Leaves clip, position and isPlaying() untouched.
void AudioSource::pushStream(std::span<const float> samples, int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0 || samples.empty())
        return;
    if (AudioVoice* v = voice())
        v->pushStream(samples, channels, sampleRate);
}

// playing_ survives onDisable(), so an interrupted sound resumes where it was; otherwise
// playOnAwake starts the clip on each enable.
void AudioSource::onEnable() {
    if (playing_) {
        if (voice_)
            voice_->play();
    } else if (playOnAwake && clip_) {
        play();
    }
}

// An inactive source is silent and holds its position until it is live again.
void AudioSource::onDisable() {
    if (voice_)
        voice_->pause();
}

void AudioSource::update() {
    if (!playing_ || !clip_)
        return;
    const std::int64_t length = clip_->samples();
    if (!clip_->alive() || length == 0) {
        stop();
        return;
    }
    // At 22050 Hz and 1/60 s a step is about 367.5 frames: 367 now, with 0.5 carried into the next
    // update.
    const double exact =
        static_cast<double>(world().time().deltaTime()) * clip_->frequency() + carry_;
    const auto step = static_cast<std::int64_t>(std::floor(exact));
    carry_ = exact - static_cast<double>(step);
    position_ += step;
    if (position_ < length)
        return;
    if (loop_) {
        // The remainder keeps the overshoot: 1010 in a clip of 1000 frames continues at 10.
        position_ %= length;
        return;
    }
    // The voice stops by itself at the end of the clip.
    playing_ = false;
    position_ = 0;
    carry_ = 0.0;
}

void AudioSource::onDestroy() {
    voice_.reset();
    playing_ = false;
}

}  // namespace korvel
