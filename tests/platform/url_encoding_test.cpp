#include "platform/url_encoding.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(UrlEncoding, EncodesEveryByteOutsideTheUnreservedSet) {
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"jean dupont@mail.fr", "jean%20dupont%40mail.fr"},
        {"a/b?c#d;e", "a%2Fb%3Fc%23d%3Be"},
        {"élève", "%C3%A9l%C3%A8ve"},
        {"+%", "%2B%25"},
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.value), c.encoded) << c.value;
        EXPECT_EQ(percentDecode(c.encoded), c.value) << c.encoded;
    }
}

TEST(UrlEncoding, DecodesLowerCaseDigitsAndRejectsBrokenEscapes) {
    EXPECT_EQ(percentDecode("%c3%a9"), "é");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
    for (const char* broken : {"%", "%2", "%G1", "abc%", "%%41"}) {
        EXPECT_FALSE(percentDecode(broken).has_value()) << broken;
    }
}

}  // namespace
}  // namespace korvel
