#pragma once

namespace korvel {

// Layout of decoded sound: 32-bit float samples, interleaved, `channels` per frame.
struct PcmFormat {
    int sampleRate = 48000;
    int channels = 2;

    bool operator==(const PcmFormat&) const = default;
};

}  // namespace korvel
