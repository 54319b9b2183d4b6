#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvel::testing {

// Writes the generated poster of `seed` (640 x 480) as a PNG file.
void writePoster(const std::filesystem::path& file, std::uint64_t seed);
// Writes `text` to `file`.
void writeText(const std::filesystem::path& file, const std::string& text);
// One "targets.json" entry for a poster printed 20 cm wide.
std::string targetEntry(const std::string& id, const std::string& picture);

}  // namespace korvel::testing
