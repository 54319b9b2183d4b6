#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/vision/vision_types.h"

namespace korvel {

// Features of target pictures kept on disk under the picture's content hash, so that a restart
// does not extract them again and an edited picture never reuses stale ones.
class FeatureCache {
  public:
    explicit FeatureCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // 64-bit FNV-1a of the bytes, salted with the extraction settings' tag.
    static std::uint64_t contentHash(std::span<const std::uint8_t> bytes, std::string_view tag);

    std::optional<FeatureSet> load(std::uint64_t hash) const;
    // Written to a temporary file then renamed, so a crash leaves no half file. False (and a
    // warning) when the folder cannot be written.
    bool store(std::uint64_t hash, const FeatureSet& features) const;

    std::filesystem::path fileFor(std::uint64_t hash) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace korvel
