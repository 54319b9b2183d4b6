#pragma once

#include <cstdint>

namespace korvel {

// Pictures of a downloaded video, like downloaded pictures, are refused beyond these before any
// is decoded: the widest or highest side, and the RGBA bytes of one picture.
inline constexpr int kMaxVideoSide = 8192;
inline constexpr std::int64_t kMaxVideoFrameBytes = std::int64_t{64} << 20;
// The decoders themselves stop at this many pixels a picture (the same 64 MB in RGBA).
inline constexpr std::int64_t kMaxVideoFramePixels = kMaxVideoFrameBytes / 4;

}  // namespace korvel
