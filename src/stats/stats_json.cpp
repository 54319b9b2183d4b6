/*
 * Turns trees of statistics values into one-line JSON text. Callers grow a node with set or add,
 * each child held by value in its parent, then appendText walks the tree depth first, choosing the
 * form by kind_ and appending to one shared string. Keys and strings go through appendQuoted,
 * which asks utf8SequenceLength about bytes from 0x80 up. The kind is not checked on the way in,
 * so set belongs on objects and add on arrays.
 */
#include "stats/stats_json.h"

#include <charconv>
#include <utility>

namespace korvel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads s[0] at once, so `s` must not be empty. The lead byte fixes the length and the range
    // of the second byte: E2 82 AC gives 3, a lone 82 gives 0.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text stops here, before the reads of its later bytes.
    if (s.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

StatsJson::StatsJson(std::string text) : kind_(Kind::String), text_(std::move(text)) {}

StatsJson::StatsJson(std::int64_t number) : kind_(Kind::Number), number_(number) {}

void StatsJson::set(std::string_view key, StatsJson value) {
    // A linear search keeps keys unique and members in their first-set order.
    for (Member& member : children_) {
        if (member.key == key) {
            member.value = std::move(value);
            return;
        }
    }
    children_.emplace_back(key, std::move(value));
}

void StatsJson::add(StatsJson value) {
    children_.emplace_back(std::string_view(), std::move(value));
}

void StatsJson::reserve(std::size_t count) {
    children_.reserve(count);
}

const StatsJson* StatsJson::find(std::string_view key) const {
    // The pointer returned goes into children_, so a later set, add or reserve that reallocates
    // makes it dangle.
    for (const Member& member : children_) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

std::string StatsJson::text() const {
    std::string out;
    appendText(out);
    return out;
}

void StatsJson::appendText(std::string& out) const {
    switch (kind_) {
        case Kind::String:
            appendQuoted(out, text_);
            return;
        case Kind::Number: {
            // The longest value, -9223372036854775808, takes 20 characters, so the conversion
            // cannot run out of room. to_chars writes no terminator, hence the append up to
            // result.ptr.
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, number_);
            out.append(buffer, result.ptr);
            return;
        }
        case Kind::Object:
            out.push_back('{');
            for (std::size_t i = 0; i < children_.size(); ++i) {
                if (i > 0)
                    out.append(", ");
                appendQuoted(out, children_[i].key);
                out.push_back(':');
                children_[i].value.appendText(out);
            }
            out.push_back('}');
            return;
        case Kind::Array:
            // Both brackets carry their own space, so an empty array comes out with two spaces
            // between them.
            out.append("[ ");
            for (std::size_t i = 0; i < children_.size(); ++i) {
                if (i > 0)
                    out.append(", ");
                children_[i].value.appendText(out);
            }
            out.append(" ]");
            return;
    }
}

void appendQuoted(std::string& out, std::string_view text) {
    const auto plain = [](char c) {
        // char may be signed; without the cast, bytes from 0x80 up could compare as negative.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    };
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of printable ASCII, the whole of most texts, go in one piece.
        std::size_t run = i;
        while (run < text.size() && plain(text[run]))
            ++run;
        out.append(text.substr(i, run - i));
        i = run;
        if (i == text.size())
            break;
        const char c = text[i];
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    out.append("\\u00");
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0xF]);
                    break;
                }
                // Only the byte at i is replaced on failure, and the scan resumes at the next one:
                // E2 82 followed by 'A' gives two replacement characters, then 'A'.
                const std::size_t length = utf8SequenceLength(text.substr(i));
                if (length == 0) {
                    out.append(kReplacement);
                } else {
                    out.append(text.substr(i, length));
                    i += length;
                    // Skips the ++i below, as i already stands past the whole sequence.
                    continue;
                }
            }
        }
        ++i;
    }
    out.push_back('"');
}

}  // namespace korvel
