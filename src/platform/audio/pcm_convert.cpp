/*
 * Changes rate and channel layout in one pass: each output frame falls between two input frames,
 * whose channel values are picked and blended by distance. Equal formats give a plain copy, and
 * unusable formats or input shorter than one frame give an empty result.
 */
#include "platform/audio/pcm_convert.h"

#include <algorithm>
#include <cmath>

namespace korvel {
namespace {

float channelValue(std::span<const float> frame, int channel, int outputChannels) {
    const int inputChannels = static_cast<int>(frame.size());
    if (outputChannels == 1 && inputChannels > 1) {
        float sum = 0.0f;
        for (const float s : frame)
            sum += s;
        return sum / static_cast<float>(inputChannels);
    }
    // Output channels beyond the input's repeat its last one, so mono fills both sides of stereo.
    return frame[static_cast<std::size_t>(std::min(channel, inputChannels - 1))];
}

}  // namespace

std::vector<float> convertPcm(std::span<const float> samples, PcmFormat from, PcmFormat to) {
    if (from == to)
        return {samples.begin(), samples.end()};
    if (from.channels <= 0 || from.sampleRate <= 0 || to.channels <= 0 || to.sampleRate <= 0)
        return {};
    const auto inChannels = static_cast<std::size_t>(from.channels);
    const auto outChannels = static_cast<std::size_t>(to.channels);
    const std::size_t inFrames = samples.size() / inChannels;
    if (inFrames == 0)
        return {};
    // Input frames per output frame. From 24000 to 48000 it is 0.5, so 100 frames become 200, and
    // output frame 3 sits at 1.5, halfway between input frames 1 and 2.
    const double ratio = static_cast<double>(from.sampleRate) / to.sampleRate;
    const auto outFrames =
        static_cast<std::size_t>(std::floor(static_cast<double>(inFrames) / ratio));
    std::vector<float> out(outFrames * outChannels);
    for (std::size_t f = 0; f < outFrames; ++f) {
        const double position = static_cast<double>(f) * ratio;
        const auto first = static_cast<std::size_t>(position);
        // The last input frame has no successor and is blended with itself, which keeps the read
        // inside the input.
        const std::size_t second = std::min(first + 1, inFrames - 1);
        const auto t = static_cast<float>(position - static_cast<double>(first));
        const auto a = samples.subspan(first * inChannels, inChannels);
        const auto b = samples.subspan(second * inChannels, inChannels);
        for (std::size_t c = 0; c < outChannels; ++c) {
            const int channel = static_cast<int>(c);
            const float x = channelValue(a, channel, to.channels);
            const float y = channelValue(b, channel, to.channels);
            out[f * outChannels + c] = x + (y - x) * t;
        }
    }
    return out;
}

}  // namespace korvel
