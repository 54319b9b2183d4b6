#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/media/audio_clip.h"
#include "engine/scene/behaviour.h"

namespace korvel {

class AudioVoice;

// Plays an AudioClip, and the sound of a video whose player targets it, through a voice of the
// World's MediaBackend. Its position runs on engine time, so that tests step it exactly; without
// a backend it keeps the same state and is silent.
class AudioSource : public Behaviour {
  public:
    AudioSource();
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip() const { return clip_; }
    // Stops and rewinds.
    void setClip(std::shared_ptr<AudioClip> clip);

    // Plays the clip when the component becomes live.
    bool playOnAwake = true;

    // Plays from the current position (from the start after stop or the end).
    void play();
    void pause();
    // Stops and rewinds.
    void stop();
    // Playing and not paused; false once a clip that does not loop has reached its end.
    bool isPlaying() const { return playing_; }

    // Seconds into the clip; the setter is clamped to the clip.
    float time() const;
    void setTime(float seconds);
    std::int64_t timeSamples() const { return position_; }
    void setTimeSamples(std::int64_t samples);

    float volume() const { return volume_; }
    // Clamped to 0..1.
    void setVolume(float volume);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool loop() const { return loop_; }
    void setLoop(bool loop);

    // A video's sound for this source (interleaved floats); it plays as it arrives.
    void pushStream(std::span<const float> samples, int channels, int sampleRate);

    void onEnable() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    std::string typeName() const override { return "AudioSource"; }

  private:
    AudioVoice* voice();

    std::shared_ptr<AudioClip> clip_;
    std::unique_ptr<AudioVoice> voice_;
    bool playing_ = false;
    std::int64_t position_ = 0;
    // Fractional sample frames carried between frames, so that the position does not drift.
    double carry_ = 0.0;
    float volume_ = 1.0f;
    bool mute_ = false;
    bool loop_ = false;
};

}  // namespace korvel
