/*
 * Draws lines of text with FreeType into either a texture or a plain RGB buffer, giving the OCR
 * tests pictures with known words. One shared routine loads the glyphs, moves the pen and hands
 * each inked pixel to a callback. The two public functions differ in that callback, which clips to
 * the picture and maps a row counted from the top to their own memory layout.
 */
#include "ocr/rendered_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace korvel::testing {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Calls `ink(x, yFromTop, coverage)` for every covered pixel of the lines.
template <class Ink>
void rasterise(const std::vector<TextLine>& lines, int pixelSize, int left, Ink ink) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FreeType unavailable");
    FT_Face face = nullptr;
    if (FT_New_Face(library, kFont, 0, &face) != 0) {
        // Nothing frees the library automatically, so it is released by hand before throwing.
        FT_Done_FreeType(library);
        throw std::runtime_error(std::string("cannot open ") + kFont);
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    for (const TextLine& line : lines) {
        int penX = left;
        // Each byte is taken as one character code, so text should be ASCII; a multi-byte UTF-8
        // letter would be drawn as several glyphs.
        for (const unsigned char c : line.text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const unsigned char coverage = bitmap.buffer[row * bitmap.pitch + col];
                    // `bitmap_top` is the height of the glyph's top row above the baseline: with
                    // baseline 50 and top 29, drawing starts at row 21.
                    if (coverage)
                        ink(penX + glyph->bitmap_left + static_cast<int>(col),
                            line.baselineFromTop - glyph->bitmap_top + static_cast<int>(row),
                            coverage);
                }
            }
            // FreeType gives the advance in 64ths of a pixel, so 1472 becomes 23 pixels.
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

std::shared_ptr<Texture2D> renderText(int width, int height, const std::vector<TextLine>& lines,
                                      int pixelSize, int left) {
    auto texture = std::make_shared<Texture2D>(width, height);
    texture->fill(Color::white());
    auto pixels = texture->rawData();
    rasterise(lines, pixelSize, left, [&](int x, int yFromTop, unsigned char coverage) {
        if (x < 0 || x >= width || yFromTop < 0 || yFromTop >= height)
            return;
        // Texture rows run from the bottom up: in a picture 80 high, top row 0 is stored as row
        // 79. Pixels take four bytes, and the fourth, alpha, is left as filled.
        const std::size_t i = (static_cast<std::size_t>(height - 1 - yFromTop) * width + x) * 4;
        const auto v = static_cast<std::uint8_t>(255 - coverage);
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = std::min(pixels[i + c], v);
    });
    texture->apply();
    return texture;
}

void drawTextRgb(std::vector<std::uint8_t>& rgb, int width, int height, int stride,
                 const std::vector<TextLine>& lines, int pixelSize, int left) {
    rasterise(lines, pixelSize, left, [&](int x, int yFromTop, unsigned char coverage) {
        if (x < 0 || x >= width || yFromTop < 0 || yFromTop >= height)
            return;
        // Rows are stored top first here, and `stride` may exceed width * 3 when rows are padded.
        const std::size_t i = static_cast<std::size_t>(yFromTop) * stride + x * 3;
        const auto v = static_cast<std::uint8_t>(255 - coverage);
        for (int c = 0; c < 3; ++c)
            rgb[i + c] = std::min(rgb[i + c], v);
    });
}

}  // namespace korvel::testing
