/*
 * Drives up to two mixer voices for one source: the clip voice exists from construction, the
 * stream voice from the first pushed samples. Play, pause, stop, position and loop reach only the
 * clip voice, while volume and mute go to both. Sound is converted to the mixer's format before it
 * is handed over, as the mixer throws on any other.
 */
#include "platform/audio/mixer_audio_voice.h"

#include "engine/media/audio_clip.h"
#include "platform/audio/pcm_convert.h"

namespace korvel {

MixerAudioVoice::MixerAudioVoice(std::shared_ptr<AudioMixer> mixer)
    : mixer_(std::move(mixer)), clipVoice_(mixer_->addClip(nullptr)) {}

MixerAudioVoice::~MixerAudioVoice() {
    mixer_->remove(clipVoice_);
    if (streamVoice_ != 0)
        mixer_->remove(streamVoice_);
}

void MixerAudioVoice::setClip(std::shared_ptr<const AudioClip> clip) {
    if (!clip || !clip->alive()) {
        mixer_->setClip(clipVoice_, nullptr);
        return;
    }
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = mixer_->format();
    // The whole clip is converted into a separate buffer here, before the mixer's lock is taken,
    // so the audio thread does not wait for it.
    pcm->samples = convertPcm(clip->data(), {clip->frequency(), clip->channels()}, pcm->format);
    mixer_->setClip(clipVoice_, std::move(pcm));
}

void MixerAudioVoice::play() {
    mixer_->play(clipVoice_);
}

void MixerAudioVoice::pause() {
    mixer_->pause(clipVoice_);
}

void MixerAudioVoice::stop() {
    mixer_->stop(clipVoice_);
}

void MixerAudioVoice::setPosition(std::int64_t frame) {
    mixer_->setPosition(clipVoice_, frame);
}

void MixerAudioVoice::setVolume(float volume) {
    volume_ = volume;
    mixer_->setVolume(clipVoice_, volume);
    if (streamVoice_ != 0)
        mixer_->setVolume(streamVoice_, volume);
}

void MixerAudioVoice::setMute(bool mute) {
    mute_ = mute;
    mixer_->setMute(clipVoice_, mute);
    if (streamVoice_ != 0)
        mixer_->setMute(streamVoice_, mute);
}

void MixerAudioVoice::setLoop(bool loop) {
    mixer_->setLoop(clipVoice_, loop);
}

void MixerAudioVoice::pushStream(std::span<const float> samples, int channels, int sampleRate) {
    if (!stream_) {
        stream_ = std::make_shared<PcmStream>(mixer_->format());
        streamVoice_ = mixer_->addStream(stream_);
        // The remembered volume and mute are applied before play(), so no block is mixed with the
        // defaults.
        mixer_->setVolume(streamVoice_, volume_);
        mixer_->setMute(streamVoice_, mute_);
        mixer_->play(streamVoice_);
    }
    const PcmFormat from{sampleRate, channels};
    // Generation 0 is the one a new stream accepts, and this class never restarts it.
    if (from == mixer_->format())
        stream_->push(samples, 0);
    else
        stream_->push(convertPcm(samples, from, mixer_->format()), 0);
}

}  // namespace korvel
