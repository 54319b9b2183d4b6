/*
 * Parses a label's text into styled form and lays it out in the node's rectangle, only when asked.
 * Both results are cached beside a key of the inputs they were made from: layout calls parsed,
 * each compares its key with the current values, and a difference rebuilds the result. Fields such
 * as fontSize can therefore be assigned directly, without telling the label.
 */
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace korvel {

Label::Label() {
    color = Color::black();
}

Label::Label(const Label& other)
    : Cloneable<Label, Graphic>(other),
      fontSize(other.fontSize),
      bold(other.bold),
      italic(other.italic),
      alignment(other.alignment),
      richText(other.richText),
      wrap(other.wrap),
      lineSpacing(other.lineSpacing),
      font(other.font),
      text_(other.text_) {}

void Label::setText(std::string text) {
    text_ = std::move(text);
    // Stands for the text in the parse key, which saves comparing strings; setting an equal text
    // still costs a new parse.
    ++textVersion_;
}

bool Label::LayoutKey::operator==(const LayoutKey& o) const {
    const TextLayoutSettings& a = settings;
    const TextLayoutSettings& b = o.settings;
    return font == o.font && a.rect == b.rect && a.alignment == b.alignment && a.wrap == b.wrap &&
           a.truncate == b.truncate && a.lineSpacing == b.lineSpacing;
}

// The shared font is held by a static, so the reference stays valid after the returned pointer is
// gone.
const FontMetrics& Label::metrics() const {
    return font ? *font : *FixedAdvanceFont::standard();
}

RichTextStyle Label::baseStyle() const {
    RichTextStyle style;
    style.color = color;
    // An infinite or NaN size becomes 0; clamp alone does not bound NaN.
    style.size = std::isfinite(fontSize) ? std::clamp(fontSize, 0.0f, kMaxRichTextSize) : 0.0f;
    style.bold = bold;
    style.italic = italic;
    return style;
}

TextLayoutSettings Label::settings() const {
    TextLayoutSettings s;
    const RectTransform* rect = rectTransform();
    s.rect = rect ? rect->rect() : Rect();
    s.alignment = alignment;
    s.wrap = wrap;
    s.lineSpacing = lineSpacing;
    return s;
}

const RichText& Label::parsed() const {
    Key key{textVersion_, baseStyle(), richText};
    if (!parsedKey_ || !(*parsedKey_ == key)) {
        parsed_ = RichText::parse(text_, key.base, richText);
        parsedKey_ = std::move(key);
        // The layout key does not include the text or its style, so a new parse has to drop it
        // here.
        layoutKey_.reset();
    }
    return parsed_;
}

const TextLayout& Label::layout() const {
    const RichText& text = parsed();
    LayoutKey key{&metrics(), settings()};
    if (!layoutKey_ || !(*layoutKey_ == key)) {
        layout_ = TextLayout::build(text, metrics(), key.settings);
        layoutKey_ = key;
    }
    return layout_;
}

float Label::preferredWidth() const {
    TextLayoutSettings s = settings();
    // Built apart from the cache, since storing an unwrapped layout there would replace the one in
    // use.
    s.wrap = false;
    return TextLayout::build(parsed(), metrics(), s).bounds.width;
}

float Label::preferredHeight() const {
    return layout().bounds.height;
}

std::optional<RichTextLink> Label::linkAt(Vector2 screenPoint) const {
    const RectTransform* rect = rectTransform();
    const Canvas* owner = canvas();
    if (!rect || !owner)
        return std::nullopt;
    const Camera* camera = owner->eventCamera();
    if (owner->rootCanvas()->renderMode == CanvasRenderMode::WorldSpace && !camera)
        return std::nullopt;
    const auto local = rect_transform_utility::screenPointToLocalPoint(*rect, screenPoint, camera);
    if (!local)
        return std::nullopt;
    // The call to layout() brings parsed_ up to date first, so the index fits parsed_.links below.
    const int index = layout().linkAt(parsed(), *local);
    if (index < 0)
        return std::nullopt;
    return parsed_.links[static_cast<std::size_t>(index)];
}

}  // namespace korvel
