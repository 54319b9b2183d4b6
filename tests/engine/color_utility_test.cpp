/*
 * Checks which strings parse as HTML colours, comparing the channels, and which give no value at
 * all.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/math/color_utility.h"

namespace korvel {
namespace {

TEST(HtmlColor, ReadsTheFourHexadecimalFormsAndBasicNames) {
    struct Case {
        std::string text;
        Color color;
    };
    const float half = 128.0f / 255.0f;
    // Short forms double each digit, so the 8 in "#0F08" is 0x88 = 136, while "80" is 128. Named
    // green is the half-bright HTML one, and names ignore case.
    for (const Case& c : {Case{"#00FF00", {0, 1, 0, 1}}, Case{"#00ff00", {0, 1, 0, 1}},
                          Case{"#0f0", {0, 1, 0, 1}}, Case{"#0F08", {0, 1, 0, 136.0f / 255.0f}},
                          Case{"#00FF0080", {0, 1, 0, half}}, Case{"#8000Ff", {half, 0, 1, 1}},
                          Case{"red", {1, 0, 0, 1}}, Case{"Green", {0, half, 0, 1}},
                          Case{"WHITE", {1, 1, 1, 1}}, Case{"black", {0, 0, 0, 1}}}) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseHtmlColor(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FLOAT_EQ(parsed->r, c.color.r);
        EXPECT_FLOAT_EQ(parsed->g, c.color.g);
        EXPECT_FLOAT_EQ(parsed->b, c.color.b);
        EXPECT_FLOAT_EQ(parsed->a, c.color.a);
    }
}

TEST(HtmlColor, AnythingElseIsNotAColour) {
    // Covers wrong digit counts, a missing "#" and spaces at either end. "#-1-1-1" has the right
    // length, but a number parser that accepts signs would let it through.
    for (const char* text :
         {"", "#", "00FF00", "#00FF0", "#00FF00F", "#00FF00800", "#GG0000", "# 00FF0", "vert",
          "rgb(0,255,0)", "#00FF00 ", " #00FF00", "0x00FF00", "#-1-1-1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseHtmlColor(text).has_value());
    }
}

}  // namespace
}  // namespace korvel
