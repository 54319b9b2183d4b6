#pragma once

#include <span>
#include <vector>

#include "platform/audio/pcm_format.h"

namespace korvel {

// Converts interleaved float samples to `to`: channels are mapped (mono spread to every channel,
// several folded to mono by their mean, others taken in order) and the rate is changed by linear
// interpolation. Enough for clips made outside the mixer's format; FFmpeg's own resampler serves
// the sounds it decodes.
std::vector<float> convertPcm(std::span<const float> samples, PcmFormat from, PcmFormat to);

}  // namespace korvel
