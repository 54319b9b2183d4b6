#pragma once

#include <cstddef>

namespace korvel {

// Bounds of every transfer of the HTTP backend.
struct HttpLimits {
    std::size_t maxTextBytes = std::size_t{16} << 20;
    std::size_t maxBytes = std::size_t{256} << 20;  // raw bytes: model files, vCards
    std::size_t maxTextureBytes = std::size_t{32} << 20;
    std::size_t maxAudioBytes = std::size_t{64} << 20;
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 300'000;
    long maxRedirects = 5;
    // Transfers beyond this wait for a free connection to the same host.
    long maxConnectionsPerHost = 8;
};

}  // namespace korvel
