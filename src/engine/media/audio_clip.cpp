/*
 * Holds the samples of a sound in one interleaved buffer and copies ranges in and out by frame
 * offset. The buffer size is fixed at creation as a whole number of frames, and the copies are cut
 * to fit it.
 */
#include "engine/media/audio_clip.h"

#include <algorithm>

namespace korvel {

namespace {

// Ten minutes of 8-channel 384 kHz audio is far beyond any clip; refuse more than that.
constexpr std::int64_t kMaxSamples = std::int64_t{384000} * 8 * 600;

}  // namespace

std::shared_ptr<AudioClip> AudioClip::create(std::string name, std::int64_t sampleFrames,
                                             int channels, int frequency) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels_ = std::clamp(channels, 1, 8);
    clip->frequency_ = std::clamp(frequency, 1, 384000);
    // Frames are limited before the multiplication, so the product can't overflow and stays a
    // whole number of frames.
    const std::int64_t total =
        std::clamp<std::int64_t>(sampleFrames, 0, kMaxSamples / clip->channels_) * clip->channels_;
    clip->data_.assign(static_cast<std::size_t>(total), 0.0f);
    return clip;
}

bool AudioClip::setData(std::span<const float> interleaved, std::int64_t offsetFrames) {
    // An offset equal to samples() is accepted and copies nothing.
    if (offsetFrames < 0 || offsetFrames > samples())
        return false;
    const auto start = static_cast<std::size_t>(offsetFrames * channels_);
    // Input beyond the end of the clip is dropped, still with a true result.
    const std::size_t count = std::min(interleaved.size(), data_.size() - start);
    std::copy_n(interleaved.begin(), count, data_.begin() + static_cast<long>(start));
    return true;
}

std::size_t AudioClip::getData(std::span<float> out, std::int64_t offsetFrames) const {
    if (offsetFrames < 0 || offsetFrames >= samples())
        return 0;
    const auto start = static_cast<std::size_t>(offsetFrames * channels_);
    std::size_t count = std::min(out.size(), data_.size() - start);
    // Only whole frames are read: room for 7 floats of stereo gives 6, or 3 frames.
    count -= count % static_cast<std::size_t>(channels_);
    std::copy_n(data_.begin() + static_cast<long>(start), count, out.begin());
    return count / static_cast<std::size_t>(channels_);
}

// Leaves samples() at 0.
void AudioClip::releaseResources() {
    data_.clear();
    data_.shrink_to_fit();
}

}  // namespace korvel
