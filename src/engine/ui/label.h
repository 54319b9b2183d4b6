#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/text_mesh.h"
#include "engine/ui/font_metrics.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"

namespace korvel {

// Text laid out in the node's rectangle. With `richText` the label's markup is read (colour,
// bold, italic, size and link tags, see RichText); the lines are broken with the label's font
// metrics, which the renderer supplies and tests replace with a fixed-advance font.
class Label : public Cloneable<Label, Graphic> {
  public:
    Label();
    Label(const Label& other);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    float fontSize = 14.0f;
    bool bold = false;
    bool italic = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    // Break lines to stay inside the rectangle's width.
    bool wrap = true;
    float lineSpacing = 1.0f;
    // Metrics of the typeface; the shared fixed-advance font when null.
    std::shared_ptr<const FontMetrics> font;

    // The text with its markup resolved, and where each character sits in the node's local
    // space (origin at the pivot). Both are rebuilt when the text, a setting or the rectangle
    // changed since the last call.
    const RichText& parsed() const;
    const TextLayout& layout() const;
    // Size the text needs without wrapping, and its height when wrapped to the rectangle.
    float preferredWidth() const;
    float preferredHeight() const;

    // The link under the screen point, if any (through the canvas's camera for world space).
    std::optional<RichTextLink> linkAt(Vector2 screenPoint) const;

  private:
    struct Key {
        std::uint64_t textVersion = 0;
        RichTextStyle base;
        bool richText = true;
        bool operator==(const Key&) const = default;
    };
    struct LayoutKey {
        const FontMetrics* font = nullptr;
        TextLayoutSettings settings;
        bool operator==(const LayoutKey& o) const;
    };
    const FontMetrics& metrics() const;
    RichTextStyle baseStyle() const;
    TextLayoutSettings settings() const;

    std::string text_;
    // Raised by every setText, so that a long text is not compared on every layout request.
    std::uint64_t textVersion_ = 1;
    mutable std::optional<Key> parsedKey_;
    mutable RichText parsed_;
    mutable std::optional<LayoutKey> layoutKey_;
    mutable TextLayout layout_;
};

}  // namespace korvel
