#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/pcm_format.h"

namespace korvel {

// Sound that arrives while it plays (a video's sound track): a bounded FIFO of interleaved
// samples between a decoder thread and the audio thread. When the reader falls behind, the
// oldest samples are dropped, so the sound never lags the picture by more than the capacity.
// The samples sit in a ring made once, so that streaming allocates nothing.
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
    // Drops the `count` oldest samples.
    void drop(std::size_t count);
    void append(std::span<const float> samples);

    PcmFormat format_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<float> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    int generation_ = 0;
};

}  // namespace korvel
