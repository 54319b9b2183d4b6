#include "platform/gl/gl_text.h"

#include "platform/gl/freetype_font.h"

namespace korvel {

void appendQuad(std::vector<GlVertex>& vertices, std::vector<std::uint32_t>& indices, Rect r,
                Rect uv, Color color) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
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
        if (glyph.width > 0.0f) {
            const Rect quad(pen.x + glyph.left * unitsPerPixel,
                            pen.y + (glyph.top - glyph.height) * unitsPerPixel,
                            glyph.width * unitsPerPixel, glyph.height * unitsPerPixel);
            appendQuad(vertices, indices, quad, glyph.uv, color);
        }
        pen.x += glyph.advance * unitsPerPixel;
    }
    return pen;
}

}  // namespace korvel
