#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/vector.h"
#include "ocr/rendered_text.h"
#include "platform/ar_platform.h"

namespace korvel::testing {

// A camera picture in which the card picture `card` (RGB, rows top first) lies with its corners
// (top-left, top-right, bottom-left, bottom-right) on `screenCorners`: the screen shows the
// picture turned upright (a quarter turn clockwise), filling its width and centred.
CameraImage cameraFrameWithCard(const std::vector<std::uint8_t>& card, int cardWidth,
                                int cardHeight, const std::array<Vector3, 4>& screenCorners,
                                Vector2 screenSize, int frameWidth, int frameHeight,
                                int padding = 0);

// A white card of the given size with black text lines.
std::vector<std::uint8_t> cardPicture(int width, int height, const std::vector<TextLine>& lines,
                                      int pixelSize);

}  // namespace korvel::testing
