#pragma once

#include <memory>

#include "engine/media/media_backend.h"
#include "platform/audio/audio_mixer.h"

namespace korvel {

// An AudioSource's voice in the AudioMixer: one mixer voice for its clip and, once a video sends
// it sound, one for that stream, both with the source's volume and mute. It keeps the mixer
// alive: sources live in the world, which the host may tear down after its audio output.
class MixerAudioVoice : public AudioVoice {
  public:
    explicit MixerAudioVoice(std::shared_ptr<AudioMixer> mixer);
    ~MixerAudioVoice() override;
    MixerAudioVoice(const MixerAudioVoice&) = delete;
    MixerAudioVoice& operator=(const MixerAudioVoice&) = delete;

    void setClip(std::shared_ptr<const AudioClip> clip) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(std::int64_t frame) override;
    void setVolume(float volume) override;
    void setMute(bool mute) override;
    void setLoop(bool loop) override;
    void pushStream(std::span<const float> samples, int channels, int sampleRate) override;

  private:
    std::shared_ptr<AudioMixer> mixer_;
    AudioMixer::VoiceId clipVoice_;
    AudioMixer::VoiceId streamVoice_ = 0;
    std::shared_ptr<PcmStream> stream_;
    float volume_ = 1.0f;
    bool mute_ = false;
};

}  // namespace korvel
