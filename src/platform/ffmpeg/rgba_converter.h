#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace korvel {

// Converts decoded pictures to RGBA8 with the bottom row first, as textures keep them.
class RgbaConverter {
  public:
    RgbaConverter() = default;
    ~RgbaConverter();
    RgbaConverter(const RgbaConverter&) = delete;
    RgbaConverter& operator=(const RgbaConverter&) = delete;

    // Writes width × height × 4 bytes into `out` (resized). Throws MediaError.
    void convert(const AVFrame& frame, std::vector<std::uint8_t>& out);

  private:
    SwsContext* context_ = nullptr;
};

}  // namespace korvel
