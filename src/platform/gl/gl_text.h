#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector.h"
#include "platform/gl/gl_mesh_cache.h"

namespace korvel {

class FreeTypeFont;
class TextMesh;

// Appends the quad of a rectangle (uv as given) to an indexed triangle list.
void appendQuad(std::vector<GlVertex>& vertices, std::vector<std::uint32_t>& indices, Rect r,
                Rect uv, Color color);

// Appends one line of glyph quads starting at `pen` on the baseline, `unitsPerPixel` world units
// for each pixel of the glyphs rasterised at `pixels`; returns the pen after the last glyph.
Vector2 appendTextLine(FreeTypeFont& font, std::vector<GlVertex>& vertices,
                       std::vector<std::uint32_t>& indices, Vector2 pen, std::u32string_view text,
                       int pixels, float unitsPerPixel, Color color, bool bold = false,
                       bool italic = false);

// Glyph quads of world-space text in its node's xy plane: its lines, anchor, alignment and
// colour tags, one em being the text's emSize() in world units.
void appendTextMesh(FreeTypeFont& font, const TextMesh& text, std::vector<GlVertex>& vertices,
                    std::vector<std::uint32_t>& indices);

}  // namespace korvel
