#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ar_platform.h"
#include "targets/target_store.h"

namespace korvel::server::testing {

// Large sets of distinct recognition targets for tests and benchmarks, the same for the same
// seed on every run: even seeds give procedural posters (shapes, strokes and lettering over a
// gradient), odd seeds photo-like ones (a smooth many-scale texture with soft blobs, as a
// photograph of a scene). Every poster is 640 x 480 and printed 20 x 15 cm.
class TargetSet {
  public:
    static constexpr double kWidth = 0.2;
    static constexpr double kHeight = 0.15;

    // `cache`: where the posters' features are kept between runs (a build folder), so that a
    // large set is extracted once.
    explicit TargetSet(std::filesystem::path cache) : cache_(std::move(cache)) {}

    static CameraImage poster(std::uint64_t seed);
    static std::string id(std::uint64_t seed) { return "t" + std::to_string(seed); }

    // The features of the poster as the server stores them, from the cache or extracted.
    FeatureSet features(std::uint64_t seed) const;
    // Adds the posters of seeds [first, first + count) to `store` under `app`, extracting the
    // uncached ones on `threads` threads.
    void fill(TargetStore& store, const std::string& app, std::uint64_t first, int count,
              int threads) const;

  private:
    std::filesystem::path cache_;
};

}  // namespace korvel::server::testing
