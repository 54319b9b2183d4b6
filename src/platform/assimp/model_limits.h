#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

// Models beyond these are refused with an error instead of exhausting memory or the renderer.
struct ModelLimits {
    std::uintmax_t maxFileBytes = std::uintmax_t{64} << 20;
    std::size_t maxVertices = 1'000'000;
    // Widest and highest texture, in pixels.
    int maxTextureSize = 4096;
};

}  // namespace korvel
