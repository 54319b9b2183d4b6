/*
 * Checks the percent-encoding of a path segment with a table read in both directions, then the
 * decoder alone on lower-case digits and malformed escapes.
 */
#include "platform/url_encoding.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(UrlEncoding, EncodesEveryByteAPathSegmentCannotHold) {
    // A slash would end the segment, and a lone `.` or `..` would be resolved as a step in the
    // path, so these are escaped; `...` is an ordinary name.
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"!$'()*+,;=:@", "!$'()*+,;=:@"},
        {"jean.dupont@mail.fr", "jean.dupont@mail.fr"},
        {"jean dupont@mail.fr", "jean%20dupont@mail.fr"},
        {"a/b?c#d;e", "a%2Fb%3Fc%23d;e"},
        {"a/../b", "a%2F..%2Fb"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"élève", "%C3%A9l%C3%A8ve"},
        {"+%", "+%25"},
        {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {std::string("\0\n\x7F", 3), "%00%0A%7F"},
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
    // `%%41` fails at its first sign, which is followed by `%4` and not by two hex digits.
    for (const char* broken : {"%", "%2", "%G1", "abc%", "%%41"}) {
        EXPECT_FALSE(percentDecode(broken).has_value()) << broken;
    }
}

}  // namespace
}  // namespace korvel
