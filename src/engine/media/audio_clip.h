#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace korvel {

// A decoded sound: interleaved float samples in -1..1 at a sample rate.
class AudioClip : public Asset {
  public:
    // Channels are clamped to 1..8 and the rate to 1..384000; samples are silence.
    static std::shared_ptr<AudioClip> create(std::string name, std::int64_t sampleFrames,
                                             int channels, int frequency);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    std::int64_t samples() const { return static_cast<std::int64_t>(data_.size()) / channels_; }
    // Seconds.
    float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }

    // Copies interleaved samples from frame `offsetFrames`; returns false when out of range.
    bool setData(std::span<const float> interleaved, std::int64_t offsetFrames = 0);
    // Fills `out` from frame `offsetFrames`; past the end stays untouched. Returns the sample
    // frames read.
    std::size_t getData(std::span<float> out, std::int64_t offsetFrames = 0) const;
    std::span<const float> data() const { return data_; }

  protected:
    void releaseResources() override;

  private:
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<float> data_;
};

}  // namespace korvel
