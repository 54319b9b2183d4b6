#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::server {

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Checks that bytes are one well-formed PNG stream: the signature, an IHDR chunk first with sane
// dimensions and a valid bit depth / colour type pair, every chunk's CRC, at least one IDAT, and
// IEND as the last bytes. Pixels are not decoded.
std::optional<PngInfo> inspectPng(std::string_view bytes);

}  // namespace korvel::server
