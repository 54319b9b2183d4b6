#pragma once

#include <cstdint>
#include <span>

#include "platform/archive_extractor.h"

namespace korvel {

// ArchiveExtractor on libarchive. Entries are written into a fresh staging folder beside the
// destination, never through a link; only a complete, valid extraction is renamed into place.
class LibarchiveExtractor : public ArchiveExtractor {
  public:
    explicit LibarchiveExtractor(ArchiveLimits limits = {}) : limits_(limits) {}

    ExtractResult extractTgz(const std::filesystem::path& archive,
                             const std::filesystem::path& destination) override;
    // The same from an archive in memory.
    ExtractResult extractTgz(std::span<const std::uint8_t> archive,
                             const std::filesystem::path& destination);

  private:
    ExtractResult extract(void* reader, const std::filesystem::path& destination);

    ArchiveLimits limits_;
};

}  // namespace korvel
