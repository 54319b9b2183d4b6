#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::server {

// A picture's thumbnail: the PNG scaled down (never up) to fit kMaxSide, as PNG. nullopt when the
// bytes are no picture, or one too large to decode here (more than kMaxPixels).
class PictureThumbnail {
  public:
    static constexpr int kMaxSide = 240;
    static constexpr std::int64_t kMaxPixels = 40'000'000;

    static std::optional<std::string> make(std::string_view png, std::int64_t width,
                                           std::int64_t height);
};

}  // namespace korvel::server
