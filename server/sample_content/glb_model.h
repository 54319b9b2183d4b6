#pragma once

#include <cstdint>
#include <vector>

namespace korvel::content {

// A small textured model as a glTF 2.0 binary: a plinth with a cube on it, one material whose
// base colour texture is the given PNG, embedded in the file.
std::vector<std::uint8_t> buildTotemGlb(const std::vector<std::uint8_t>& texturePng);

}  // namespace korvel::content
