/*
 * Estimates the extent of a text block from character counts, without shaping any glyphs.
 * `lineLengths` splits the text and feeds both counts; `bounds` scales them by the em size, shifts
 * the box by the anchor and transforms it to world space.
 */
#include "engine/render/text_mesh.h"

#include <algorithm>

#include "engine/render/shader.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

constexpr float kAverageAdvanceEm = 0.6f;

std::shared_ptr<Material> defaultTextMaterial() {
    static const auto material = [] {
        auto m = std::make_shared<Material>(Shader::builtIn("GUI/Text Shader"));
        m->name = "Font Material";
        return m;
    }();
    return material;
}

// Lengths of the lines in code points, skipping <...> tags when asked.
std::vector<int> lineLengths(const std::string& text, bool skipTags) {
    // Starts with one line, so empty text has one line of length 0 and `longestLine` always has an
    // element to read.
    std::vector<int> lines{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            lines.push_back(0);
            continue;
        }
        if (skipTags && c == '<') {
            const auto close = text.find('>', i);
            // A tag must close on its own line, otherwise its "<" counts as a character: "a<b>c"
            // has length 2, "a<b" has 3. When no newline follows, `find` returns `npos`, which is
            // greater than any position.
            if (close != std::string::npos && text.find('\n', i) > close) {
                i = close;
                continue;
            }
        }
        if ((c & 0xC0) != 0x80)  // continuation bytes belong to the previous code point
            ++lines.back();
    }
    return lines;
}

}  // namespace

TextMesh::TextMesh() {
    setSharedMaterial(defaultTextMaterial());
}

int TextMesh::lineCount() const {
    return static_cast<int>(lineLengths(text, richText).size());
}

int TextMesh::longestLine() const {
    const auto lines = lineLengths(text, richText);
    return *std::max_element(lines.begin(), lines.end());
}

Bounds TextMesh::bounds() const {
    const float em = emSize();
    const float w = static_cast<float>(longestLine()) * kAverageAdvanceEm * em;
    const float h = static_cast<float>(lineCount()) * lineSpacing * em;
    // Relies on `TextAnchor` listing three columns per row: MiddleRight is 5, so column 2 and row
    // 1.
    const int a = static_cast<int>(anchor);
    // Column 0/1/2 = left/centre/right of the box at the node; row 0/1/2 = upper/middle/lower.
    const float cx = w * (0.5f - 0.5f * static_cast<float>(a % 3));
    // Upper anchors hang the box below the node and lower ones raise it above: with h = 2, rows 0,
    // 1 and 2 put the centre at -1, 0 and 1.
    const float cy = h * (-0.5f + 0.5f * static_cast<float>(a / 3));
    const Bounds local(Vector3(cx, cy, 0.0f), Vector3(w, h, 0.0f));
    return local.transformed(transform().localToWorldMatrix());
}

}  // namespace korvel
