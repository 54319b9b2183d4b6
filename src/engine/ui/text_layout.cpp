/*
 * Turns styled characters into positioned lines in two passes, then answers hit tests on the
 * result. LineBreaker chooses the breaks and gives each glyph an x measured from the start of its
 * own line; place then applies spacing and alignment, moves the glyphs into the box and drops
 * truncated lines. The passes cannot be swapped, because alignment needs the finished widths and
 * heights. glyphAt and linkAt rely on lines being stored from top to bottom and glyphs from left
 * to right.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

bool breakableSpace(char32_t c) {
    return c == ' ' || c == '\t';
}

// 0 left/bottom, 1 centre, 2 right/top.
int horizontalPart(TextAnchor a) {
    return static_cast<int>(a) % 3;
}
// Both helpers need the anchors numbered in rows of three, top row first: 7 gives 2 - 7 / 3 = 0,
// bottom, and 7 % 3 = 1, centre.
int verticalPart(TextAnchor a) {
    return 2 - static_cast<int>(a) / 3;
}

// Appends to `out_` while keeping lineStart_ <= wordStart_ <= glyphs.size(); pen_ is the x where
// the next glyph goes. It holds references to its inputs, so it must not outlive them.
class LineBreaker {
  public:
    LineBreaker(const RichText& text, const FontMetrics& font, const TextLayoutSettings& s,
                TextLayout& out)
        : text_(text),
          font_(font),
          maxWidth_(std::max(finiteOr(s.rect.width, 0.0f), 0.0f)),
          wrap_(s.wrap),
          out_(out) {}

    void run() {
        std::size_t runIndex = 0;
        for (std::size_t i = 0; i < text_.characters.size(); ++i) {
            // Runs must be ordered by start, and there must be at least one if there are
            // characters. The loop steps over several runs at once when some are empty.
            while (runIndex + 1 < text_.runs.size() && text_.runs[runIndex + 1].start <= i)
                ++runIndex;
            const char32_t c = text_.characters[i];
            if (c == '\n') {
                finishLine(out_.glyphs.size());
                continue;
            }
            // Yields no glyph, so "\r\n" makes a single break.
            if (c == '\r')
                continue;
            const RichTextStyle& style = text_.runs[runIndex].style;
            float advance = finiteOr(font_.advance(c, style.size, style.bold, style.italic), 0.0f);
            advance = std::max(advance, 0.0f);
            const bool space = breakableSpace(c);
            // Spaces never wrap; they hang past the edge. Requiring a glyph on the line guarantees
            // progress even when the box is narrower than one character. A second pass happens
            // when the word is still too wide after moving to its own line.
            while (wrap_ && !space && out_.glyphs.size() > lineStart_ &&
                   pen_ + advance > maxWidth_ + 1e-3f)
                wrapLine();
            PlacedGlyph g;
            g.character = c;
            g.source = i;
            g.run = runIndex;
            g.box = Rect(pen_, 0.0f, advance, 0.0f);
            out_.glyphs.push_back(g);
            pen_ += advance;
            if (space)
                wordStart_ = out_.glyphs.size();
        }
        // Closes the last line even when it is empty, so empty text still has one line.
        finishLine(out_.glyphs.size());
    }

  private:
    // Moves the word being written to a new line, or breaks inside it when it is the only one.
    void wrapLine() {
        // With width 50 and glyphs 10 wide, "ab cdefgh" overflows at 'e': "cd" moves down and
        // restarts at x 0. At 'h' the word already starts its line, so the line ends as "cdefg"
        // and 'h' opens a third. When the last glyph is a space, there is no word to carry over.
        if (wordStart_ > lineStart_ && wordStart_ < out_.glyphs.size()) {
            const std::size_t first = wordStart_;
            finishLine(first);
            const float shift = out_.glyphs[first].box.x;
            for (std::size_t k = first; k < out_.glyphs.size(); ++k)
                out_.glyphs[k].box.x -= shift;
            // finishLine has reset pen_ to 0, so it is set again past the glyphs carried over.
            pen_ = out_.glyphs.back().box.xMax();
        } else {
            finishLine(out_.glyphs.size());
        }
    }

    void finishLine(std::size_t end) {
        TextLine line;
        line.firstGlyph = lineStart_;
        line.glyphCount = end - lineStart_;
        float tallest = 0.0f;
        for (std::size_t k = lineStart_; k < end; ++k) {
            const RichTextStyle& style = text_.runs[out_.glyphs[k].run].style;
            tallest = std::max(tallest, finiteOr(font_.lineHeight(style.size), 0.0f));
        }
        // An empty line has no glyph to measure, so the base style gives its height.
        if (line.glyphCount == 0)
            tallest = finiteOr(font_.lineHeight(text_.base.size), 0.0f);
        line.height = std::max(tallest, 0.0f);
        // Walks back over trailing spaces so that they do not affect alignment; a line made only
        // of spaces keeps width 0.
        for (std::size_t k = end; k > lineStart_; --k) {
            const PlacedGlyph& g = out_.glyphs[k - 1];
            if (!breakableSpace(g.character)) {
                line.width = g.box.xMax();
                break;
            }
        }
        out_.lines.push_back(line);
        lineStart_ = end;
        wordStart_ = end;
        pen_ = 0.0f;
    }

    const RichText& text_;
    const FontMetrics& font_;
    float maxWidth_;
    bool wrap_;
    TextLayout& out_;
    std::size_t lineStart_ = 0;
    std::size_t wordStart_ = 0;
    float pen_ = 0.0f;
};

void place(TextLayout& layout, const TextLayoutSettings& s) {
    const Rect box(finiteOr(s.rect.x, 0.0f), finiteOr(s.rect.y, 0.0f),
                   std::max(finiteOr(s.rect.width, 0.0f), 0.0f),
                   std::max(finiteOr(s.rect.height, 0.0f), 0.0f));
    const float spacing = std::max(finiteOr(s.lineSpacing, 1.0f), 0.0f);
    float total = 0.0f;
    for (TextLine& line : layout.lines) {
        // Scaled before the total is taken, so that alignment, glyph boxes and line tops all use
        // the same height.
        line.height *= spacing;
        total += line.height;
    }
    // With y up, lines are placed from the top edge downwards; top alignment keeps this starting
    // value.
    float top = box.yMax();
    switch (verticalPart(s.alignment)) {
        case 0:
            top = box.yMin() + total;
            break;
        case 1:
            top = box.center().y + total / 2.0f;
            break;
        default:
            break;
    }
    std::size_t kept = 0;
    for (std::size_t l = 0; l < layout.lines.size(); ++l) {
        TextLine& line = layout.lines[l];
        if (s.truncate && top - line.height < box.yMin() - 1e-3f)
            break;
        line.top = top;
        float offset = box.x;
        if (horizontalPart(s.alignment) == 1)
            offset = box.x + (box.width - line.width) / 2.0f;
        else if (horizontalPart(s.alignment) == 2)
            offset = box.xMax() - line.width;
        for (std::size_t k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k) {
            PlacedGlyph& g = layout.glyphs[k];
            g.box.x += offset;
            g.box.y = top - line.height;
            g.box.height = line.height;
            g.line = static_cast<int>(l);
        }
        top -= line.height;
        kept = l + 1;
    }
    // Glyphs are stored line by line, so cutting after the last kept line removes exactly those of
    // the dropped lines.
    if (kept < layout.lines.size()) {
        const std::size_t glyphEnd =
            kept == 0 ? 0 : layout.lines[kept - 1].firstGlyph + layout.lines[kept - 1].glyphCount;
        layout.lines.resize(kept);
        layout.glyphs.resize(glyphEnd);
    }
    if (layout.lines.empty()) {
        layout.bounds = Rect(box.x, box.yMax(), 0.0f, 0.0f);
        return;
    }
    float minX = box.xMax();
    float maxX = box.x;
    for (const TextLine& line : layout.lines) {
        const float start = line.glyphCount ? layout.glyphs[line.firstGlyph].box.x : box.x;
        minX = std::min(minX, start);
        maxX = std::max(maxX, start + line.width);
    }
    const float bottom = layout.lines.back().top - layout.lines.back().height;
    layout.bounds = Rect(std::min(minX, maxX), bottom, std::max(maxX - minX, 0.0f),
                         layout.lines.front().top - bottom);
}

}  // namespace

TextLayout TextLayout::build(const RichText& text, const FontMetrics& font,
                             const TextLayoutSettings& settings) {
    TextLayout layout;
    layout.glyphs.reserve(text.characters.size());
    LineBreaker(text, font, settings, layout).run();
    place(layout, settings);
    return layout;
}

int TextLayout::glyphAt(Vector2 point) const {
    // Lines run downwards, glyphs of a line left to right.
    auto line = std::lower_bound(lines.begin(), lines.end(), point.y,
                                 [](const TextLine& l, float y) { return l.top - l.height > y; });
    if (line == lines.end() || point.y > line->top || line->glyphCount == 0)
        return -1;
    const auto first = glyphs.begin() + static_cast<std::ptrdiff_t>(line->firstGlyph);
    const auto last = first + static_cast<std::ptrdiff_t>(line->glyphCount);
    auto g = std::upper_bound(first, last, point.x,
                              [](float x, const PlacedGlyph& pg) { return x < pg.box.x; });
    if (g == first)
        return -1;
    // The search stops at the first glyph starting right of the point, so the candidate is the one
    // before it; the box test rejects points past the line's end.
    --g;
    if (!g->box.contains(point))
        return -1;
    return static_cast<int>(g - glyphs.begin());
}

// `text` must be the one the layout was built from, since a glyph stores only the index of its
// run.
int TextLayout::linkAt(const RichText& text, Vector2 point) const {
    const int g = glyphAt(point);
    if (g < 0)
        return -1;
    return text.runs[glyphs[static_cast<std::size_t>(g)].run].style.link;
}

}  // namespace korvel
