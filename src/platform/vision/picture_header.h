#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korvel {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size a PNG or JPEG file declares in its header, read without decoding it, so that an
// oversized picture is refused before any pixel memory is allocated. Nothing for other formats
// or a header too short to tell.
std::optional<PictureSize> declaredPictureSize(std::span<const std::uint8_t> bytes);

}  // namespace korvel
