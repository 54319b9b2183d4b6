/*
 * Checks how number text is turned into floats, doubles and ints while a French locale, whose
 * decimal mark is a comma, is in force. The fixture refuses to run a test without that locale,
 * since a parser that follows the C locale would then go unnoticed. Table-driven tests pair each
 * text with its expected value, or with nullopt where the text must be rejected.
 */
#include "content/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "french_locale.h"

namespace korvel {
namespace {

using testing::FrenchLocale;

class NumberTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(locale.active()) << "fr_FR.UTF-8 is missing: run scripts/install-deps";
    }
    FrenchLocale locale;
};

TEST_F(NumberTextTest, DecimalsUseAPointAndSkipThousandsSeparators) {
    const NumberFormat format;
    // Commas are dropped, so "12,5" gives 125 and not 12.5, but one before the first digit or
    // after the point rejects the text. Too small a value becomes zero, while 1e60 is above the
    // float maximum of about 3.4e38 and gives nullopt.
    const std::vector<std::pair<std::string, std::optional<float>>> cases = {
        {"12.5", 12.5f},        {"  12.5\t", 12.5f},
        {"+1.5", 1.5f},         {"-2", -2.0f},
        {"0.25", 0.25f},        {".5", 0.5f},
        {"5.", 5.0f},           {"1e2", 100.0f},
        {"1.5E-1", 0.15f},      {"-3e+1", -30.0f},
        {"1,234.5", 1234.5f},   {"12,5", 125.0f},
        {"1,,2", 12.0f},        {"007", 7.0f},
        {"1e-60", 0.0f},        {"-0", -0.0f},
        {"", std::nullopt},     {"  ", std::nullopt},
        {"abc", std::nullopt},  {"1.2.3", std::nullopt},
        {",5", std::nullopt},   {"1.5,0", std::nullopt},
        {"e5", std::nullopt},   {"1e", std::nullopt},
        {"1e+", std::nullopt},  {".", std::nullopt},
        {"+", std::nullopt},    {"--1", std::nullopt},
        {"1 2", std::nullopt},  {"1e60", std::nullopt},
        {"NaN", std::nullopt},  {"Infinity", std::nullopt},
        {"0x10", std::nullopt}, {"12.5%", std::nullopt},
        {"12,5 ", 125.0f},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        const auto value = readDecimal(text, format);
        // Fatal, because the comparison below dereferences both optionals.
        ASSERT_EQ(value.has_value(), expected.has_value());
        if (value) {
            // Zero and negative zero compare equal here, so "-0" does not pin the sign.
            EXPECT_FLOAT_EQ(*value, *expected);
        }
    }
}

TEST_F(NumberTextTest, NumbersAreReadWithoutGroupSeparators) {
    EXPECT_EQ(readNumber("2.5"), 2.5);
    EXPECT_EQ(readNumber(" 1e3 "), 1000.0);
    EXPECT_EQ(readNumber("1,000"), std::nullopt);
    // 1e400 exceeds even the double range.
    EXPECT_EQ(readNumber("1e400"), std::nullopt);
    EXPECT_EQ(readNumber("x"), std::nullopt);
}

TEST_F(NumberTextTest, IntegersAreBaseTenAndFitInThirtyTwoBits) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"42", 42},
        {" -7 ", -7},
        {"+3", 3},
        {"0", 0},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(readInteger(text), expected);
    }
}

TEST_F(NumberTextTest, TruncationHoldsToTheIntRange) {
    EXPECT_EQ(truncateToInt(2.9), 2);
    EXPECT_EQ(truncateToInt(-2.9), -2);
    // Casting an out-of-range double to int is undefined in C++, so the result must stop at the
    // limits.
    EXPECT_EQ(truncateToInt(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(truncateToInt(-1e12), std::numeric_limits<int>::min());
    EXPECT_EQ(truncateToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace korvel
