#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"

namespace korvel {

// How a stretch of text looks. `link` is an index into RichText::links, or -1.
struct RichTextStyle {
    Color color = Color::black();
    float size = 14.0f;
    bool bold = false;
    bool italic = false;
    int link = -1;

    bool operator==(const RichTextStyle&) const = default;
};

// A `<link=id>` span. `text` holds the span's own visible characters (those of a link nested in
// it belong to the inner link); `index` is the order in which the links open.
struct RichTextLink {
    std::string id;
    std::string text;
    int index = 0;
};

// Consecutive characters of one style.
struct RichTextRun {
    std::size_t start = 0;
    std::size_t length = 0;
    RichTextStyle style;
};

// Text with the label's markup resolved: the visible characters, their styles and the links.
//
// Tags: `<b>`, `<i>`, `<color=red>` / `<color=#RGB[A]>` / `<color=#RRGGBB[AA]>`,
// `<size=20>` / `<size=150%>` / `<size=+4>`, `<link=id>`, each closed by `</name>`; names are
// case-insensitive and values may be quoted. Tags of a kind nest, each kind separately, so
// `<b><i>x</b>y</i>` is valid. An unclosed tag lasts to the end. Anything else between angle
// brackets (unknown names, bad values, a closing tag with nothing open) stays visible as text.
struct RichText {
    std::u32string characters;
    std::vector<RichTextRun> runs;
    std::vector<RichTextLink> links;
    RichTextStyle base;

    // With `parseTags` false the markup is taken literally.
    static RichText parse(std::string_view markup, const RichTextStyle& base,
                          bool parseTags = true);

    std::string plainText() const;
    // Style of the character at `index` (the base style past the end).
    RichTextStyle styleAt(std::size_t index) const;
};

// Font sizes from tags are clamped to this.
inline constexpr float kMaxRichTextSize = 1000.0f;

// Colour of a tag value: a name ("red", "orange", ...) or "#" and 3, 4, 6 or 8 hex digits.
bool parseRichTextColor(std::string_view value, Color& out);

}  // namespace korvel
