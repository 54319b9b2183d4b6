/*
 * Percent-encodes and decodes text byte by byte. Both encoders share one loop and differ in the
 * characters they leave alone; the decoder reverses either of them, since it looks only at the "%"
 * sequences.
 */
#include "platform/url_encoding.h"

namespace korvel {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters a path segment may hold as they are besides the unreserved ones.
bool isSegmentPunctuation(unsigned char c) {
    return std::string_view("!$'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Every byte but those `keep` accepts as %XX.
template <class Keep>
std::string encodeAllBut(std::string_view value, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reserves for the worst case, in which each byte grows to three characters.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        // Needed for bytes above 0x7F: as a negative char, `c >> 4` would index outside the digit
        // table. Byte 0xE9 gives "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Accepts both letter cases, although the encoders write upper case; -1 marks a character that is
// no hexadecimal digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string percentEncode(std::string_view value) {
    // A dot segment would be folded into its parent by any URL normaliser on the way.
    if (value == "." || value == "..")
        return value == "." ? "%2E" : "%2E%2E";
    // "a b/c" becomes "a%20b%2Fc": a slash is escaped so that it cannot split the segment.
    return encodeAllBut(value,
                        [](unsigned char c) { return isUnreserved(c) || isSegmentPunctuation(c); });
}

std::string percentEncodeUnreserved(std::string_view value) {
    // Escapes the segment punctuation as well, so "a;b" becomes "a%3Bb".
    return encodeAllBut(value, isUnreserved);
}

std::optional<std::string> percentDecode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        // Both digits must exist: "%4" fails because 0 + 2 reaches its size of 2, while "%41"
        // passes.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int hi = hexValue(encoded[i + 1]);
        const int lo = hexValue(encoded[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the slash. The index then moves two on, and the loop's own
        // step passes the last digit.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace korvel
