#include "screens/text_width_fit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/render/text_mesh.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

// The average advance of a glyph in em, as the text's bounds estimate it.
constexpr float kAdvanceEm = 0.6f;

// The text with the space outside any <tag> nearest its visible middle turned into a line
// break, or the text as it is when it has no such space.
std::string breakInTwo(const std::string& text) {
    // Visible characters before each candidate space, counted in code points.
    std::vector<std::pair<std::size_t, int>> spaces;
    int visible = 0;
    bool inTag = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '<')
            inTag = true;
        if (!inTag && c == ' ')
            spaces.emplace_back(i, visible);
        if (!inTag && (c & 0xC0) != 0x80)
            ++visible;
        if (c == '>')
            inTag = false;
    }
    std::string broken = text;
    if (spaces.empty())
        return broken;
    const auto nearest = std::min_element(spaces.begin(), spaces.end(), [&](auto a, auto b) {
        return std::abs(2 * a.second - visible) < std::abs(2 * b.second - visible);
    });
    broken[nearest->first] = '\n';
    return broken;
}

}  // namespace

void TextWidthFit::apply() {
    auto* text = node().getComponent<TextMesh>();
    if (!text || text->fontSize <= 0 || !(maxWidth > 0.0f))
        return;
    if (text->text != shown_)
        given_ = text->text;
    const float emPerCharacterSize = static_cast<float>(text->fontSize) / 10.0f;
    auto widthAtMax = [&](int characters) {
        return kAdvanceEm * emPerCharacterSize * maxCharacterSize * static_cast<float>(characters);
    };
    text->text = given_;
    if (text->lineCount() == 1 && widthAtMax(text->longestLine()) > maxWidth)
        text->text = breakInTwo(given_);
    shown_ = text->text;
    const int longest = std::max(1, text->longestLine());
    text->characterSize = std::min(maxCharacterSize, maxWidth / (kAdvanceEm * emPerCharacterSize *
                                                                 static_cast<float>(longest)));
}

}  // namespace korvel
