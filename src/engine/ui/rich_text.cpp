/*
 * Turns label markup into visible characters, style runs and links in one pass over the decoded
 * text. Parser::run() hands each bracketed piece to applyTag(), which changes the open-tag state
 * or refuses the piece; whatever is not taken as a tag goes to emit(), which stamps the character
 * with current(). Each tag kind has its own counter or stack, so closing one kind does not disturb
 * another. The parser lives for one parse() call, and styleAt() later searches the finished runs.
 */
#include "engine/ui/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/math/color_utility.h"
#include "engine/ui/utf8.h"

namespace korvel {

namespace {

char32_t lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Only a is folded, and only for A to Z, so b must already be lower-case ASCII.
bool equalsIgnoreCase(std::u32string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != static_cast<char32_t>(b[i]))
            return false;
    }
    return true;
}

// A tag value, without one pair of surrounding quotes.
std::u32string_view unquote(std::u32string_view value) {
    // The length check keeps a lone quote from counting as both ends; unmatched quotes stay part
    // of the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<float> parseNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: 12abc stops early and is refused, and so are inf and nan,
    // which from_chars accepts.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "20", "20px", "150%" (of the current size) or "+4" / "-4" (relative to it).
std::optional<float> parseSize(std::string_view value, float current) {
    if (value.ends_with("px"))
        value.remove_suffix(2);
    std::optional<float> size;
    if (value.ends_with('%')) {
        value.remove_suffix(1);
        if (auto percent = parseNumber(value))
            size = current * *percent / 100.0f;
    } else if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        const bool plus = value.front() == '+';
        value.remove_prefix(1);
        if (auto delta = parseNumber(value))
            size = plus ? current + *delta : current - *delta;
    } else {
        size = parseNumber(value);
    }
    if (!size || !std::isfinite(*size))
        return std::nullopt;
    // A result below zero becomes 0: -20 at a current size of 14 gives -6, which is clamped to 0.
    return std::clamp(*size, 0.0f, kMaxRichTextSize);
}

enum class TagKind { Bold, Italic, Color, Size, Link };

std::optional<TagKind> tagKind(std::u32string_view name) {
    if (equalsIgnoreCase(name, "b"))
        return TagKind::Bold;
    if (equalsIgnoreCase(name, "i"))
        return TagKind::Italic;
    if (equalsIgnoreCase(name, "color"))
        return TagKind::Color;
    if (equalsIgnoreCase(name, "size"))
        return TagKind::Size;
    if (equalsIgnoreCase(name, "link"))
        return TagKind::Link;
    return std::nullopt;
}

class Parser {
  public:
    Parser(const RichTextStyle& base, RichText& out) : base_(base), out_(out) {}

    void run(std::u32string_view markup, bool parseTags) {
        std::size_t i = 0;
        while (i < markup.size()) {
            const char32_t c = markup[i];
            if (parseTags && c == '<') {
                // A tag ends at the first '>' and holds no '<'; each character is looked at a
                // bounded number of times, so any input parses in linear time.
                std::size_t j = i + 1;
                while (j < markup.size() && markup[j] != '>' && markup[j] != '<')
                    ++j;
                if (j < markup.size() && markup[j] == '>' &&
                    applyTag(markup.substr(i + 1, j - i - 1))) {
                    i = j + 1;
                    continue;
                }
            }
            // Also reached when a tag is refused: only its opening bracket is emitted here, and
            // the rest follows as ordinary characters, since it holds no other opening bracket.
            emit(c);
            ++i;
        }
    }

  private:
    RichTextStyle current() const {
        RichTextStyle s = base_;
        if (!colors_.empty())
            s.color = colors_.back();
        if (!sizes_.empty())
            s.size = sizes_.back();
        s.bold = base_.bold || bold_ > 0;
        s.italic = base_.italic || italic_ > 0;
        s.link = links_.empty() ? -1 : links_.back();
        return s;
    }

    void emit(char32_t c) {
        const RichTextStyle style = current();
        // A run starts only when the style differs, so a tag pair around nothing does not split
        // the text. Its start is read before the character is appended, which keeps the runs
        // adjacent and without gaps.
        if (out_.runs.empty() || out_.runs.back().style != style)
            out_.runs.push_back({out_.characters.size(), 0, style});
        ++out_.runs.back().length;
        out_.characters.push_back(c);
        if (style.link >= 0)
            utf8::append(out_.links[static_cast<std::size_t>(style.link)].text, c);
    }

    bool applyTag(std::u32string_view tag) {
        const bool closing = !tag.empty() && tag.front() == '/';
        if (closing)
            tag.remove_prefix(1);
        // Splits at the first equals sign, so a link value may hold more of them; with none, eq is
        // npos and the name is the whole tag.
        const std::size_t eq = tag.find('=');
        const std::u32string_view name = tag.substr(0, eq);
        const auto kind = tagKind(name);
        if (!kind)
            return false;
        if (closing)
            return eq == std::u32string_view::npos && close(*kind);
        const bool hasValue = eq != std::u32string_view::npos;
        const std::string value = hasValue ? utf8::encode(unquote(tag.substr(eq + 1))) : "";
        switch (*kind) {
            case TagKind::Bold:
                if (hasValue)
                    return false;
                ++bold_;
                return true;
            case TagKind::Italic:
                if (hasValue)
                    return false;
                ++italic_;
                return true;
            case TagKind::Color: {
                Color color;
                if (!hasValue || !parseRichTextColor(value, color))
                    return false;
                colors_.push_back(color);
                return true;
            }
            case TagKind::Size: {
                // Relative sizes refer to the size in force and are stored as absolute numbers:
                // from a base of 14, 150% gives 21 and a nested +4 gives 25, and closing the inner
                // tag returns to 21.
                const auto size = hasValue ? parseSize(value, current().size) : std::nullopt;
                if (!size)
                    return false;
                sizes_.push_back(*size);
                return true;
            }
            case TagKind::Link:
                if (!hasValue)
                    return false;
                // The index is read before the push, so it names the entry added next. Closing the
                // tag only pops this stack; the entry stays in the list.
                links_.push_back(static_cast<int>(out_.links.size()));
                out_.links.push_back({value, {}, static_cast<int>(out_.links.size())});
                return true;
        }
        return false;
    }

    bool close(TagKind kind) {
        switch (kind) {
            case TagKind::Bold:
                // The comma expression returns true even when the count drops to 0; false means
                // that nothing was open, and the tag then stays as text.
                return bold_ > 0 && (--bold_, true);
            case TagKind::Italic:
                return italic_ > 0 && (--italic_, true);
            case TagKind::Color:
                return popFrom(colors_);
            case TagKind::Size:
                return popFrom(sizes_);
            case TagKind::Link:
                return popFrom(links_);
        }
        return false;
    }

    template <class T>
    static bool popFrom(std::vector<T>& stack) {
        if (stack.empty())
            return false;
        stack.pop_back();
        return true;
    }

    const RichTextStyle& base_;
    RichText& out_;
    int bold_ = 0;
    int italic_ = 0;
    std::vector<Color> colors_;
    std::vector<float> sizes_;
    std::vector<int> links_;
};

}  // namespace

bool parseRichTextColor(std::string_view value, Color& out) {
    // Rich text knows one name more than HTML colours.
    const std::optional<Color> color =
        equalsIgnoreCase(utf8::decode(value), "clear") ? Color::clear() : parseHtmlColor(value);
    // On failure out keeps its old value.
    if (color)
        out = *color;
    return color.has_value();
}

RichText RichText::parse(std::string_view markup, const RichTextStyle& base, bool parseTags) {
    RichText out;
    out.base = base;
    // A link index from the caller would point into a list that is still empty here, and emit()
    // would use it.
    out.base.link = -1;
    const std::u32string decoded = utf8::decode(markup);
    out.characters.reserve(decoded.size());
    Parser(out.base, out).run(decoded, parseTags);
    return out;
}

std::string RichText::plainText() const {
    return utf8::encode(characters);
}

RichTextStyle RichText::styleAt(std::size_t index) const {
    // Finds the last run that starts at or before the index. With runs covering 0 to 2 and 3 to 4,
    // index 4 steps back to the second run, while index 5 lies past its end and gets the base
    // style.
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](std::size_t i, const RichTextRun& r) { return i < r.start; });
    if (it == runs.begin())
        return base;
    --it;
    return index < it->start + it->length ? it->style : base;
}

}  // namespace korvel
