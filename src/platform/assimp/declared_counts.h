#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/assimp/model_limits.h"

namespace korvel {

// Formats whose header declares how many vertices and faces follow (OFF, PLY) make Assimp
// allocate for those counts before it reads a single one: a few hundred bytes can ask for
// gigabytes. This reads the declared counts and throws ModelError when they exceed the vertex
// limit or cannot fit in the file (each element takes at least `kMinElementBytes`).
// `extension` is lower case, with its dot.
void checkDeclaredCounts(std::span<const std::uint8_t> bytes, const std::string& extension,
                         const ModelLimits& limits);

inline constexpr std::uintmax_t kMinElementBytes = 2;

}  // namespace korvel
