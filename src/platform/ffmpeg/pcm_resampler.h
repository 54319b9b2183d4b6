#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/pcm_format.h"

struct AVFrame;
struct SwrContext;

namespace korvel {

// Converts decoded sound of any layout, sample format and rate to interleaved float samples
// in one output format. It follows changes of the input format between frames.
class PcmResampler {
  public:
    explicit PcmResampler(PcmFormat output) : output_(output) {}
    ~PcmResampler();
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    const PcmFormat& output() const { return output_; }

    // Appends the converted samples of `frame` to `out`. Throws MediaError.
    void convert(const AVFrame& frame, std::vector<float>& out);
    // Appends what the resampler still holds at the end of the sound.
    void drain(std::vector<float>& out);
    // Drops what it holds, after a seek.
    void reset();

  private:
    void configure(const AVFrame& frame);
    void receive(const std::uint8_t* const* input, int inputFrames, std::vector<float>& out);

    PcmFormat output_;
    SwrContext* context_ = nullptr;
    int inputRate_ = 0;
    int inputFormat_ = -1;
    int inputChannels_ = 0;
    unsigned long long inputMask_ = 0;
};

}  // namespace korvel
