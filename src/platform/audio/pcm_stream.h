#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>

#include "platform/audio/pcm_format.h"

namespace korvel {

// Sound that arrives while it plays (a video's sound track): a bounded FIFO of interleaved
// samples between a decoder thread and the audio thread. When the reader falls behind, the
// oldest samples are dropped, so the sound never lags the picture by more than the capacity.
class PcmStream {
  public:
    PcmStream(PcmFormat format, double capacitySeconds = 2.0);

    const PcmFormat& format() const { return format_; }

    // Samples tagged with an older generation than the current one are ignored: they were
    // decoded before a seek.
    void push(std::span<const float> samples, int generation);
    // Copies up to out.size() samples; returns how many.
    std::size_t read(std::span<float> out);
    // Drops what is buffered and only accepts `generation` from now on.
    void restart(int generation);

  private:
    PcmFormat format_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<float> samples_;
    int generation_ = 0;
};

}  // namespace korvel
