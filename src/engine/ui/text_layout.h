#pragma once

#include <cstddef>
#include <vector>

#include "engine/math/rect.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/font_metrics.h"
#include "engine/ui/rich_text.h"

namespace korvel {

struct TextLayoutSettings {
    // The box to lay the text out in, y up.
    Rect rect;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Break lines at spaces (or inside a word longer than the box) to stay within the width.
    bool wrap = true;
    // Leave out the lines that do not fit entirely inside the box's height.
    bool truncate = false;
    // Multiplies every line's height.
    float lineSpacing = 1.0f;
};

struct PlacedGlyph {
    char32_t character = 0;
    // Index of the character in RichText::characters.
    std::size_t source = 0;
    // Index of its run in RichText::runs.
    std::size_t run = 0;
    // The glyph's advance by its line's full height, in the box's coordinates.
    Rect box;
    int line = 0;
};

struct TextLine {
    std::size_t firstGlyph = 0;
    std::size_t glyphCount = 0;
    // Width without trailing spaces.
    float width = 0.0f;
    float height = 0.0f;
    float top = 0.0f;
};

// Rich text placed into lines: where each visible character sits. Line breaks are not glyphs;
// spaces are, so that a click between two words of a link still finds the link.
struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextLine> lines;
    // Union of the laid-out lines.
    Rect bounds;

    static TextLayout build(const RichText& text, const FontMetrics& font,
                            const TextLayoutSettings& settings);

    // The glyph whose box holds the point, or -1.
    int glyphAt(Vector2 point) const;
    // Index into RichText::links of the link under the point, or -1.
    int linkAt(const RichText& text, Vector2 point) const;
};

}  // namespace korvel
