#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/pcm_buffer.h"
#include "platform/audio/pcm_format.h"
#include "platform/audio/pcm_stream.h"

namespace korvel {

// Sums every playing voice into the output, each with its volume and mute. A voice plays a
// decoded clip (with position and loop) or a stream fed while it plays (a video's sound).
// Control calls come from the main thread, `mix` from the audio thread.
class AudioMixer {
  public:
    using VoiceId = std::uint64_t;

    explicit AudioMixer(PcmFormat format = {});

    const PcmFormat& format() const { return format_; }

    // The voice starts stopped, at the clip's beginning. Throws std::invalid_argument when the
    // clip is not in the mixer's format.
    VoiceId addClip(std::shared_ptr<const PcmBuffer> clip);
    VoiceId addStream(std::shared_ptr<PcmStream> stream);
    // Swaps the clip of a voice, which stops and rewinds.
    void setClip(VoiceId voice, std::shared_ptr<const PcmBuffer> clip);
    void remove(VoiceId voice);
    std::size_t voiceCount() const;

    void play(VoiceId voice);
    void pause(VoiceId voice);
    // Stops and rewinds.
    void stop(VoiceId voice);
    void setVolume(VoiceId voice, float volume);
    void setMute(VoiceId voice, bool mute);
    void setLoop(VoiceId voice, bool loop);
    // Position in frames of the clip; clamped to the clip.
    void setPosition(VoiceId voice, std::int64_t frame);
    std::int64_t position(VoiceId voice) const;
    bool isPlaying(VoiceId voice) const;

    // Audio thread: fills `out` (interleaved, in format()) with the sum of the playing voices.
    // A clip that is not looping stops and rewinds at its end.
    void mix(std::span<float> out);

  private:
    struct Voice {
        std::shared_ptr<const PcmBuffer> clip;
        std::shared_ptr<PcmStream> stream;
        std::int64_t position = 0;
        float volume = 1.0f;
        bool mute = false;
        bool loop = false;
        bool playing = false;
    };

    void checkFormat(const PcmBuffer& clip) const;
    Voice* find(VoiceId voice);
    const Voice* find(VoiceId voice) const;
    void mixClip(Voice& voice, std::span<float> out, float gain);
    void mixStream(Voice& voice, std::span<float> out, float gain);

    PcmFormat format_;
    mutable std::mutex mutex_;
    std::map<VoiceId, Voice> voices_;
    VoiceId nextId_ = 1;
    std::vector<float> scratch_;
};

}  // namespace korvel
