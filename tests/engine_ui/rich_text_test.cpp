/*
 * Checks the parsing of markup into styled characters and links, and the layout of those
 * characters into lines and boxes. RichText::parse works from a base style that applies wherever
 * no tag is open, and TextLayout::build then places the result with a font and a rectangle.
 * Malformed tags are not errors: they stay in the text as written. Character indexes in the tests
 * count the visible text, not the markup.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/ui/font_metrics.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"

namespace korvel {
namespace {

RichText parse(std::string_view markup) {
    return RichText::parse(markup, RichTextStyle{});
}

struct PlainCase {
    const char* markup;
    const char* plain;
};

TEST(RichText, TagsLeaveTheirVisibleTextAndAnythingElseStaysAsWritten) {
    // A tag disappears only if its name is known and its value fits. A bad colour, a needless or
    // missing value, or a closing tag with nothing to close stays visible. An opening tag that is
    // never closed is still accepted, and case does not matter.
    const PlainCase cases[] = {
        {"<b>bold</b> plain", "bold plain"},
        {"<color=red>a<b>b</b></color>c", "abc"},
        {"<foo>x</foo>", "<foo>x</foo>"},
        {"<i>never closed", "never closed"},
        {"a</b>b", "a</b>b"},
        {"<color=nope>x</color>", "<color=nope>x</color>"},
        {"<size=abc>x", "<size=abc>x"},
        {"<b=1>x", "<b=1>x"},
        {"<link>x</link>", "<link>x</link>"},
        {"1 < 2 > 0", "1 < 2 > 0"},
        {"<<b>x", "<x"},
        {"<b", "<b"},
        {"<B>upper</B>", "upper"},
        {"<color=\"#ff000080\">q</color>", "q"},
        {"é<b>à</b>", "éà"},
    };
    for (const PlainCase& c : cases)
        EXPECT_EQ(parse(c.markup).plainText(), c.plain) << c.markup;
}

TEST(RichText, NestedTagsCombineAndCloseInnermostFirst) {
    const RichText t = parse("<color=red>a<b>b<color=#00f>c</color>d</b></color>e");
    ASSERT_EQ(t.plainText(), "abcde");
    EXPECT_EQ(t.styleAt(0).color, Color::red());
    EXPECT_FALSE(t.styleAt(0).bold);
    EXPECT_TRUE(t.styleAt(1).bold);
    EXPECT_EQ(t.styleAt(2).color, Color::blue());
    EXPECT_EQ(t.styleAt(3).color, Color::red()) << "the inner colour closed";
    EXPECT_TRUE(t.styleAt(3).bold);
    EXPECT_EQ(t.styleAt(4), t.base);
}

// The bold closes while the italic opened after it is still open. Each kind of tag keeps its own
// nesting, so y loses only the bold.
TEST(RichText, TagKindsNestIndependently) {
    const RichText t = parse("<b><i>x</b>y</i>z");
    ASSERT_EQ(t.plainText(), "xyz");
    EXPECT_TRUE(t.styleAt(0).bold && t.styleAt(0).italic);
    EXPECT_TRUE(!t.styleAt(1).bold && t.styleAt(1).italic);
    EXPECT_FALSE(t.styleAt(2).italic);
}

TEST(RichText, SizesAreAbsoluteRelativeOrPercentAndClamped) {
    RichTextStyle base;
    base.size = 20.0f;
    // From a base of 20, 150% gives 30 and +4 gives 24. Each size is closed before the next opens,
    // so they do not build on each other.
    const RichText t =
        RichText::parse("<size=30>a</size><size=150%>b</size><size=+4>c</size><size=1e9>d", base);
    EXPECT_EQ(t.styleAt(0).size, 30.0f);
    EXPECT_EQ(t.styleAt(1).size, 30.0f);
    EXPECT_EQ(t.styleAt(2).size, 24.0f);
    EXPECT_EQ(t.styleAt(3).size, kMaxRichTextSize);
}

TEST(RichText, LinksKeepTheirIdAndOwnText) {
    const RichText t = parse("see <link=cgu>the <b>terms</b></link> or <link='mail'>write</link>");
    ASSERT_EQ(t.links.size(), 2u);
    EXPECT_EQ(t.links[0].id, "cgu");
    EXPECT_EQ(t.links[0].text, "the terms");
    EXPECT_EQ(t.links[1].id, "mail");
    EXPECT_EQ(t.links[1].index, 1);
    EXPECT_EQ(t.styleAt(0).link, -1);
    // Character 8 is the t of "terms", inside the bold tag within the first link. The style holds
    // the link's index in the list, with -1 for no link.
    EXPECT_EQ(t.styleAt(8).link, 0);
}

TEST(RichText, WithoutTagParsingTheMarkupIsText) {
    const RichText t = RichText::parse("<b>x</b>", RichTextStyle{}, false);
    EXPECT_EQ(t.plainText(), "<b>x</b>");
    EXPECT_TRUE(t.links.empty());
}

// The 80000 nested tags rule out a parser that uses up stack with each level, and the size grows
// by one 20000 times until it is clamped. In the run of brackets, no character may be lost.
TEST(RichText, HugeUnbalancedAndRandomMarkupParsesAndLaysOut) {
    std::string opened;
    for (int i = 0; i < 20000; ++i)
        opened += "<b><color=red><size=+1><link=x>";
    const RichText deep = parse(opened + "end");
    EXPECT_EQ(deep.plainText(), "end");
    EXPECT_EQ(deep.styleAt(0).size, kMaxRichTextSize);

    const RichText brackets = parse(std::string(100000, '<') + std::string(100000, '>'));
    EXPECT_EQ(brackets.characters.size(), 200000u);

    // Bytes and tag fragments in random order: whatever comes, parsing and layout hold.
    const char* pieces[] = {
        "<b>", "</b>",   "<i",      ">",  "</", "<color=", "#fff", "<size=",  "-50",
        "%",   "<link=", "</link>", "\n", " ",  "x",       "\xff", "\xe2\x82"};
    // The fixed seed gives the same markup on every run, so a failure can be repeated.
    std::mt19937 random(7);
    FixedAdvanceFont font;
    for (int round = 0; round < 200; ++round) {
        std::string markup;
        for (int k = 0; k < 60; ++k)
            markup += pieces[random() % std::size(pieces)];
        const RichText t = parse(markup);
        // Tags only remove text, and a visible character takes at least one byte, even where the
        // bytes are not valid UTF-8.
        EXPECT_LE(t.characters.size(), markup.size());
        TextLayoutSettings settings;
        // The width runs from 0 to 49, so boxes too narrow for a single character are covered too.
        settings.rect = Rect(0, 0, static_cast<float>(random() % 50), 40);
        const TextLayout layout = TextLayout::build(t, font, settings);
        EXPECT_LE(layout.glyphs.size(), t.characters.size());
        // The result is ignored; the lookup only has to cope with whatever layout came out.
        layout.linkAt(t, {5, 30});
    }
}

// Eighty in hex is 128. In the short form each digit is doubled, so the last 8 of "#0f08" becomes
// 88 in hex, an alpha of 136. Names ignore case, and five digits or non-hex letters are refused.
TEST(RichText, ColorValuesByNameAndHex) {
    Color c;
    EXPECT_TRUE(parseRichTextColor("#FF8000", c));
    EXPECT_NEAR(c.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(parseRichTextColor("#0f08", c));
    EXPECT_NEAR(c.a, 136.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(parseRichTextColor("Yellow", c));
    EXPECT_FALSE(parseRichTextColor("#12345", c));
    EXPECT_FALSE(parseRichTextColor("#ggg", c));
    EXPECT_FALSE(parseRichTextColor("", c));
}

// A fixed-advance font of size 20 with advance 0.5 puts every character in a 10 x 20 box.
TEST(TextLayout, LinesBreakAtSpacesAndAlign) {
    FixedAdvanceFont font(0.5f, 1.0f);
    RichTextStyle base;
    base.size = 20.0f;
    const RichText t = RichText::parse("aaa bbb cccccccc", base);
    TextLayoutSettings s;
    // Seven characters fit in the width. The space after "bbb" stays on the first line without
    // adding to its width of 70, and the eight c's split into 7 and 1. Glyph 4 is the first b, on
    // the top line at y = 100 - 20 = 80.
    s.rect = Rect(0, 0, 70, 100);
    const TextLayout wrapped = TextLayout::build(t, font, s);
    ASSERT_EQ(wrapped.lines.size(), 3u) << "aaa bbb / ccccccc / c";
    EXPECT_EQ(wrapped.lines[0].width, 70.0f);
    EXPECT_EQ(wrapped.lines[1].glyphCount, 7u) << "a word longer than the box breaks inside";
    EXPECT_EQ(wrapped.glyphs[4].box, Rect(40, 80, 10, 20));

    // Two lines of 20 rest on the bottom edge, so the first sits at y = 20 and the second at 0.
    // Each is pushed right by its own width. Glyph 2 is the c: the line break has no glyph.
    s.alignment = TextAnchor::LowerRight;
    s.rect = Rect(0, 0, 100, 100);
    const TextLayout right = TextLayout::build(RichText::parse("ab\nc", base), font, s);
    ASSERT_EQ(right.lines.size(), 2u);
    EXPECT_EQ(right.glyphs[0].box, Rect(80, 20, 10, 20));
    EXPECT_EQ(right.glyphs[2].box, Rect(90, 0, 10, 20));
}

TEST(TextLayout, ZeroSizeBoxStillPlacesEveryCharacter) {
    FixedAdvanceFont font;
    const RichText t = RichText::parse("ab cd", RichTextStyle{});
    TextLayoutSettings s;
    // With no width, every line still takes at least one character, or the layout could not move
    // forward. The space stays on the line of the b, giving 5 glyphs on 4 lines. With truncation,
    // no line fits a height of zero, so nothing remains.
    s.rect = Rect(0, 0, 0, 0);
    const TextLayout layout = TextLayout::build(t, font, s);
    EXPECT_EQ(layout.glyphs.size(), 5u);
    EXPECT_EQ(layout.lines.size(), 4u) << "one character a line, the space ending the first";
    s.truncate = true;
    EXPECT_TRUE(TextLayout::build(t, font, s).glyphs.empty());
}

}  // namespace
}  // namespace korvel
