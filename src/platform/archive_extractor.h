#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvel {

struct ArchiveLimits {
    std::uint64_t maxTotalBytes = std::uint64_t{512} << 20;
    std::uint64_t maxEntryBytes = std::uint64_t{256} << 20;
    std::size_t maxEntries = 10'000;
};

struct ExtractResult {
    std::string error;  // empty on success
    std::size_t files = 0;
    std::size_t folders = 0;
    bool ok() const { return error.empty(); }
};

// Unpacks archives that come from outside.
class ArchiveExtractor {
  public:
    virtual ~ArchiveExtractor() = default;

    // Extracts the gzip-compressed tar `archive` under `destination`, existing files being
    // replaced. The archive is refused as a whole, with nothing changed under `destination`,
    // when an entry is not a regular file or a folder (links, devices), has an absolute path or
    // a ".." step, or when the limits are exceeded.
    virtual ExtractResult extractTgz(const std::filesystem::path& archive,
                                     const std::filesystem::path& destination) = 0;
};

}  // namespace korvel
