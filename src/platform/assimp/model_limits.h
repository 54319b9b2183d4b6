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
    // Decoded RGBA bytes of all the model's textures together (four 4096 x 4096 pictures).
    std::size_t maxTextureBytes = std::size_t{256} << 20;
    // Deepest node under the root: deeper trees are refused.
    std::size_t maxNodeDepth = 1000;
};

}  // namespace korvel
