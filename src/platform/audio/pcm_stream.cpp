#include "platform/audio/pcm_stream.h"

#include <algorithm>

namespace korvel {

PcmStream::PcmStream(PcmFormat format, double capacitySeconds)
    : format_(format),
      capacity_(static_cast<std::size_t>(std::max(capacitySeconds, 0.1) * format.sampleRate) *
                static_cast<std::size_t>(std::max(format.channels, 1))) {}

void PcmStream::push(std::span<const float> samples, int generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        return;
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    if (samples_.size() > capacity_) {
        // Drop whole frames so that channels stay in place.
        std::size_t excess = samples_.size() - capacity_;
        const auto channels = static_cast<std::size_t>(std::max(format_.channels, 1));
        excess += (channels - excess % channels) % channels;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(excess));
    }
}

std::size_t PcmStream::read(std::span<float> out) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(out.size(), samples_.size());
    std::copy_n(samples_.begin(), n, out.begin());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void PcmStream::restart(int generation) {
    std::lock_guard lock(mutex_);
    samples_.clear();
    generation_ = generation;
}

}  // namespace korvel
