#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/audio/pcm_buffer.h"

namespace korvel {

// A whole sound decoded and resampled, or the reason it could not be.
struct DecodedAudio {
    PcmBuffer pcm;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Decodes a whole sound in any container and codec FFmpeg reads (MP3, AAC, WAV, Ogg...) into
// `format`. Sounds longer than `maxSeconds` are refused, so that a small file cannot claim
// unbounded memory.
class SoundFileDecoder {
  public:
    explicit SoundFileDecoder(PcmFormat format = {}, double maxSeconds = 600.0)
        : format_(format), maxSeconds_(maxSeconds) {}

    // A clip downloaded by the HTTP layer, in memory.
    DecodedAudio decode(std::span<const std::uint8_t> bytes) const;

  private:
    PcmFormat format_;
    double maxSeconds_;
};

}  // namespace korvel
