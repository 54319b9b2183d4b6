#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture2d.h"

namespace korvel::testing {

// One line of text and the row of its baseline, counted from the picture's top.
struct TextLine {
    std::string text;
    int baselineFromTop = 0;
};

// A white picture with black DejaVu Sans lines drawn by FreeType from column `left`.
std::shared_ptr<Texture2D> renderText(int width, int height, const std::vector<TextLine>& lines,
                                      int pixelSize = 40, int left = 30);

// Draws `lines` black into RGB rows (top first, `stride` bytes a row) of a width × height
// picture.
void drawTextRgb(std::vector<std::uint8_t>& rgb, int width, int height, int stride,
                 const std::vector<TextLine>& lines, int pixelSize, int left);

}  // namespace korvel::testing
