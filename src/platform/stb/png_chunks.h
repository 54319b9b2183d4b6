#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvel {

// A copy of the PNG stream `bytes` without its empty IDAT chunks, or nothing when it has none.
// Such chunks carry no pixels; stb_image copies them through a null buffer, so they are dropped
// before stb sees the stream. A damaged chunk list is left as it is for the decoder to report.
std::optional<std::vector<std::uint8_t>> pngWithoutEmptyDataChunks(
    std::span<const std::uint8_t> bytes);

}  // namespace korvel
