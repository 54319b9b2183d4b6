#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvel::content {

// Writes a zip archive of in-memory files, all with the same fixed time so that the bytes are
// reproducible.
void writeZip(const std::filesystem::path& file,
              const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries);

}  // namespace korvel::content
