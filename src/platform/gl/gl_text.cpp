/*
 * Turns rectangles and text into vertices and indices of a triangle list that the caller owns;
 * nothing is drawn here. appendTextMesh parses the text, measures its lines, places the block
 * around its anchor and hands one character at a time to appendTextLine. That fetches the glyph
 * from the font and passes its rectangle to appendQuad, which adds four vertices and six indices.
 * The pen position returned for one character is where the next one starts.
 */
#include "platform/gl/gl_text.h"

#include <algorithm>

#include "engine/render/text_mesh.h"
#include "engine/ui/rich_text.h"
#include "platform/gl/freetype_font.h"

namespace korvel {

void appendQuad(std::vector<GlVertex>& vertices, std::vector<std::uint32_t>& indices, Rect r,
                Rect uv, Color color) {
    // Indices count from the vertices already present, so several quads can share one buffer: with
    // 4 vertices in it, the new quad gets 4, 5, 6, 4, 6, 7.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    // Corners run from (x, y) up to yMax, across to xMax and back down. The uvs below must keep
    // the same order, or the picture is turned or mirrored on the quad.
    const Vector3 corners[4] = {
        {r.x, r.y, 0}, {r.x, r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.y, 0}};
    const Vector2 uvs[4] = {
        {uv.x, uv.y}, {uv.x, uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.y}};
    for (int i = 0; i < 4; ++i) {
        GlVertex v;
        v.position = corners[i];
        v.normal = {0, 0, -1};
        v.uv = uvs[i];
        v.color = color;
        vertices.push_back(v);
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

Vector2 appendTextLine(FreeTypeFont& font, std::vector<GlVertex>& vertices,
                       std::vector<std::uint32_t>& indices, Vector2 pen, std::u32string_view text,
                       int pixels, float unitsPerPixel, Color color, bool bold, bool italic) {
    for (char32_t c : text) {
        const AtlasGlyph& glyph = font.glyph(c, pixels, bold, italic);
        // A glyph without width, such as a space, adds no quad, but the pen still advances below.
        if (glyph.width > 0.0f) {
            // The rectangle starts at its lower edge, which is top minus height from the baseline:
            // a top of 40 and a height of 50 at 0.5 units per pixel put it 5 units below the pen.
            const Rect quad(pen.x + glyph.left * unitsPerPixel,
                            pen.y + (glyph.top - glyph.height) * unitsPerPixel,
                            glyph.width * unitsPerPixel, glyph.height * unitsPerPixel);
            appendQuad(vertices, indices, quad, glyph.uv, color);
        }
        pen.x += glyph.advance * unitsPerPixel;
    }
    return pen;
}

void appendTextMesh(FreeTypeFont& font, const TextMesh& text, std::vector<GlVertex>& vertices,
                    std::vector<std::uint32_t>& indices) {
    // Rasterised at a fixed size and scaled to the em, which is what the text's size sets.
    constexpr int kPixels = 64;
    const float em = text.emSize();
    // Written as a negated comparison so that a NaN size is turned away together with zero and
    // negative ones.
    if (!(em > 0.0f))
        return;
    const float unitsPerPixel = em / static_cast<float>(kPixels);
    RichTextStyle base;
    base.color = text.color;
    const RichText rich = RichText::parse(text.text, base, text.richText);

    struct Line {
        std::size_t first = 0;
        std::size_t count = 0;
        float width = 0.0f;
    };
    // There is one line from the start, so lines.back() is valid before any newline is met. For
    // "ab\ncd" the result is {first 0, count 2} and {first 3, count 2}; the newline itself belongs
    // to neither.
    std::vector<Line> lines{{}};
    for (std::size_t i = 0; i < rich.characters.size(); ++i) {
        const char32_t c = rich.characters[i];
        if (c == U'\n') {
            lines.push_back({i + 1, 0, 0.0f});
            continue;
        }
        const RichTextStyle style = rich.styleAt(i);
        lines.back().width += font.advance(c, em, style.bold, style.italic);
        ++lines.back().count;
    }
    float blockWidth = 0.0f;
    for (const Line& line : lines)
        blockWidth = std::max(blockWidth, line.width);
    const float step = text.lineSpacing * em;
    const float blockHeight = step * static_cast<float>(lines.size());
    // The anchor's number is read as a 3 by 3 grid, row by row. Number 5 gives column 2 and row 1,
    // so the block ends at x = 0 and is centred on y = 0.
    const int column = static_cast<int>(text.anchor) % 3;
    const int row = static_cast<int>(text.anchor) / 3;
    const float left = column == 0 ? 0.0f : column == 1 ? -blockWidth * 0.5f : -blockWidth;
    const float top = row == 0 ? 0.0f : row == 1 ? blockHeight * 0.5f : blockHeight;

    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        // Alignment shifts a line only within the widest line's width, so it has no effect on a
        // single line; the anchor has already placed the block.
        const float free = blockWidth - line.width;
        float x = left + (text.alignment == TextAlignment::Center  ? free * 0.5f
                          : text.alignment == TextAlignment::Right ? free
                                                                   : 0.0f);
        // With a step of 2, two lines and the middle row, top is 2: the baselines lie one ascent
        // below 2 and below 0.
        const float baseline = top - static_cast<float>(l) * step - font.ascent(em);
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            const RichTextStyle style = rich.styleAt(i);
            const std::u32string_view one(&rich.characters[i], 1);
            x = appendTextLine(font, vertices, indices, {x, baseline}, one, kPixels, unitsPerPixel,
                               style.color, style.bold, style.italic)
                    .x;
        }
    }
}

}  // namespace korvel
