#pragma once

#include <string>

#include "engine/math/color.h"
#include "engine/render/renderer.h"

namespace korvel {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class TextAlignment { Left, Center, Right };

// Text drawn in the node's xy plane (world-space labels on 3D content). One em is
// `characterSize * fontSize / 10` world units; lines are `lineSpacing` em apart. The renderer
// shapes the glyphs; `bounds` estimates the box with an average advance of 0.6 em.
class TextMesh : public Cloneable<TextMesh, Renderer> {
  public:
    TextMesh();

    std::string text;
    int fontSize = 10;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlignment alignment = TextAlignment::Left;
    Color color = Color::white();
    bool richText = true;

    float emSize() const { return characterSize * static_cast<float>(fontSize) / 10.0f; }
    // Number of lines and the longest line in characters (UTF-8 code points, tags excluded
    // when `richText`).
    int lineCount() const;
    int longestLine() const;

    Bounds bounds() const override;
};

}  // namespace korvel
