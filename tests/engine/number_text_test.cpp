/*
 * Checks how floats, doubles and vectors become text: the shortest digits that read back to the
 * same value, with a decimal point in whatever locale is set.
 */
#include "engine/math/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "engine/math/vector_text.h"

namespace korvel {
namespace {

struct FloatCase {
    float value;
    std::string text;
};

TEST(NumberText, FloatsInTheirShortestFormThatReadsBack) {
    const FloatCase cases[] = {
        {400.0f, "400"},   {0.5f, "0.5"},
        {-0.25f, "-0.25"}, {0.1f, "0.1"},
        {1e20f, "1e+20"},  {0.0f, "0"},
        {-0.0f, "-0"},     {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"}, {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toText(c.value), c.text) << c.text;
        const std::string text = toText(c.value);
        float back = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Minus zero compares equal to zero, so its sign is checked only by the text above.
        EXPECT_EQ(back, c.value) << c.text;
    }
    // Kept out of the table because NaN is not equal to itself and would fail the read-back check.
    EXPECT_EQ(toText(std::nanf("")), "nan");
}

TEST(NumberText, DoublesKeepTheDigitsAFloatWouldLose) {
    EXPECT_EQ(toText(48.8566140), "48.856614");
    EXPECT_EQ(toText(-2.2250738585072014e-308), "-2.2250738585072014e-308");
    EXPECT_EQ(toText(0.1), "0.1");
    EXPECT_EQ(toText(2.5), "2.5");
}

TEST(NumberText, NoLocaleChangesTheDecimalPoint) {
    // A locale with a decimal comma where the system has one (the C locale otherwise).
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(toText(0.5f), "0.5");
    EXPECT_EQ(toText(1234.5), "1234.5");
    // Vectors are rounded to one decimal, so -1.26 becomes -1.3.
    EXPECT_EQ(toText(Vector2{0.5f, -1.26f}), "(0.5, -1.3)");
    // The locale belongs to the whole process and would otherwise leak into later tests.
    std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace
}  // namespace korvel
