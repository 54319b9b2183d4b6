/*
 * Holds decoded samples and derives their length in frames.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/pcm_format.h"

namespace korvel {

// A whole decoded sound.
struct PcmBuffer {
    PcmFormat format;
    std::vector<float> samples;

    // A partial last frame is not counted: 7 stereo samples give 3 frames.
    std::int64_t frames() const {
        return format.channels > 0 ? static_cast<std::int64_t>(samples.size()) / format.channels
                                   : 0;
    }
};

}  // namespace korvel
