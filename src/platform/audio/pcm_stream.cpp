/*
 * Keeps waiting samples in a ring, where head_ is the oldest and size_ the number held. push()
 * makes room by dropping old samples and appends at the tail; read() takes from the head. The
 * mutex guards the ring and the generation, so restart() cannot fall in the middle of either.
 */
#include "platform/audio/pcm_stream.h"

#include <algorithm>

namespace korvel {

PcmStream::PcmStream(PcmFormat format, double capacitySeconds)
    : format_(format),
      capacity_(static_cast<std::size_t>(std::max(capacitySeconds, 0.1) * format.sampleRate) *
                static_cast<std::size_t>(std::max(format.channels, 1))) {}

void PcmStream::push(std::span<const float> samples, int generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || samples.empty())
        return;
    // The ring is made on the first accepted push and keeps its size from then on.
    if (ring_.empty())
        ring_.resize(std::max<std::size_t>(capacity_, 1));
    const std::size_t total = size_ + samples.size();
    if (total > capacity_) {
        // Drop whole frames so that channels stay in place.
        std::size_t excess = total - capacity_;
        const auto channels = static_cast<std::size_t>(std::max(format_.channels, 1));
        // Rounds up to whole frames: in stereo an excess of 5 becomes 6.
        excess += (channels - excess % channels) % channels;
        // Old samples go first, then the front of the new ones: with capacity 8, 6 held and 10
        // pushed, all 6 go and the last 8 new ones stay.
        const std::size_t fromOld = std::min(excess, size_);
        drop(fromOld);
        samples = samples.subspan(std::min(excess - fromOld, samples.size()));
    }
    append(samples);
}

std::size_t PcmStream::read(std::span<float> out) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(out.size(), size_);
    const std::size_t first = std::min(n, ring_.size() - head_);
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), first, out.begin());
    std::copy_n(ring_.begin(), n - first, out.begin() + static_cast<std::ptrdiff_t>(first));
    drop(n);
    return n;
}

void PcmStream::restart(int generation) {
    std::lock_guard lock(mutex_);
    head_ = size_ = 0;
    generation_ = generation;
}

void PcmStream::drop(std::size_t count) {
    // Resetting on empty also covers a read before the first push, when the modulo would be by
    // zero.
    head_ = size_ == count ? 0 : (head_ + count) % ring_.size();
    size_ -= count;
}

void PcmStream::append(std::span<const float> samples) {
    // Relies on push() having made room; more samples than free space would overwrite unread ones.
    const std::size_t tail = (head_ + size_) % ring_.size();
    const std::size_t first = std::min(samples.size(), ring_.size() - tail);
    std::copy_n(samples.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.size() - first,
                ring_.begin());
    size_ += samples.size();
}

}  // namespace korvel
