#pragma once

#include <cstdint>
#include <vector>

namespace korvel {

// korvel's icon, drawn at `size` × `size` pixels: a printed marker (a white frame around a dark
// square) on the app's orange, with the augmentation, a white dot, standing on it. RGBA8, top
// row first, edges smoothed.
std::vector<std::uint8_t> drawAppIcon(int size);

// The sizes installed for the desktop, in pixels.
inline constexpr int kAppIconSizes[] = {48, 128, 256};

}  // namespace korvel
