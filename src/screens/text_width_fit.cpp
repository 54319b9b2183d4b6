#include "screens/text_width_fit.h"

#include <algorithm>

#include "engine/render/text_mesh.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

// The average advance of a glyph in em, as the text's bounds estimate it.
constexpr float kAdvanceEm = 0.6f;

}  // namespace

void TextWidthFit::apply() {
    auto* text = node().getComponent<TextMesh>();
    if (!text || text->fontSize <= 0)
        return;
    const int longest = std::max(1, text->longestLine());
    const float emPerCharacterSize = static_cast<float>(text->fontSize) / 10.0f;
    const float fitting =
        maxWidth / (kAdvanceEm * emPerCharacterSize * static_cast<float>(longest));
    text->characterSize = std::min(maxCharacterSize, fitting);
}

}  // namespace korvel
