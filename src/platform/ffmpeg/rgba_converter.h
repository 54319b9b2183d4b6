#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace korvel {

// Converts decoded pictures to RGBA8 with the bottom row first, as textures keep them, on
// `threads` threads of its own.
class RgbaConverter {
  public:
    explicit RgbaConverter(int threads = 1) : threads_(threads) {}
    ~RgbaConverter();
    RgbaConverter(const RgbaConverter&) = delete;
    RgbaConverter& operator=(const RgbaConverter&) = delete;

    // Writes width × height × 4 bytes into `out` (resized). Throws MediaError.
    void convert(const AVFrame& frame, std::vector<std::uint8_t>& out);

  private:
    void configure(const AVFrame& frame);

    int threads_;
    SwsContext* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
};

}  // namespace korvel
