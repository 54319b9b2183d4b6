/*
 * Writes one contact as vCard 3.0 text. Values are escaped before they are joined to their
 * property names, and each finished line then goes through folding, which also adds the line
 * ending. Escaping has to come first, because folding inserts real line breaks that must not be
 * escaped.
 */
#include "platform/vcard/vcard_writer.h"

namespace korvel {

namespace {

// Content lines longer than 75 octets are folded: CRLF and one space before the rest.
void appendFolded(std::string& out, std::string_view line) {
    constexpr std::size_t kMaxOctets = 75;
    std::size_t start = 0;
    std::size_t limit = kMaxOctets;
    // A line of 160 ASCII characters is written as pieces of 75, 74 and 11.
    while (line.size() - start > limit) {
        // `cut` is the first byte of the next piece. If it is a UTF-8 continuation byte
        // (10xxxxxx), the loop steps back to the character's lead byte, so a two-byte character at
        // 74 and 75 moves whole to the next line.
        std::size_t cut = start + limit;
        // Never between the bytes of one UTF-8 character; bytes that are no UTF-8 at all are cut
        // where the line is full.
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        // Without this, a piece made up of continuation bytes would leave `start` in place and the
        // outer loop would never end.
        if (cut == start)
            cut = start + limit;
        out.append(line.substr(start, cut - start));
        out.append("\r\n ");
        start = cut;
        limit = kMaxOctets - 1;  // the leading space counts
    }
    out.append(line.substr(start));
    out.append("\r\n");
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    // Text of spaces alone counts as empty, which lets `formatVCard` fall back to another field
    // for the name.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string escapeVCardValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ',':
                out += "\\,";
                break;
            case ';':
                out += "\\;";
                break;
            case '\r':
                // CRLF counts as one line break; skipping its second character avoids writing "\n"
                // twice.
                if (i + 1 < value.size() && value[i + 1] == '\n')
                    ++i;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                // Drops the remaining control characters, tab included. The cast keeps UTF-8 bytes
                // of 0x80 and above, which would be negative where char is signed.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                    out.push_back(c);
                break;
        }
    }
    return out;
}

std::string formatVCard(const VCardContact& contact, std::string_view uid) {
    // If one of the names is missing, the joining space is left at an end and trimmed off.
    std::string fullName = trimmed(contact.givenName + " " + contact.name);
    // FN is mandatory in vCard 3.0, so the email, then the mobile and then the home number stand
    // in for a missing name.
    if (fullName.empty())
        fullName = !contact.email.empty() ? contact.email : contact.mobile;
    if (fullName.empty())
        fullName = contact.home;

    std::string out;
    appendFolded(out, "BEGIN:VCARD");
    appendFolded(out, "VERSION:3.0");
    appendFolded(out, "UID:" + escapeVCardValue(uid));
    appendFolded(out, "FN:" + escapeVCardValue(fullName));
    // These semicolons separate the parts of N and must stay unescaped, so each name is escaped on
    // its own. The last three parts remain empty.
    appendFolded(out, "N:" + escapeVCardValue(contact.name) + ";" +
                          escapeVCardValue(contact.givenName) + ";;;");
    if (!contact.mobile.empty()) {
        appendFolded(out, "TEL;TYPE=CELL:" + escapeVCardValue(contact.mobile));
    }
    if (!contact.home.empty())
        appendFolded(out, "TEL;TYPE=HOME:" + escapeVCardValue(contact.home));
    if (!contact.email.empty()) {
        appendFolded(out, "EMAIL;TYPE=INTERNET:" + escapeVCardValue(contact.email));
    }
    appendFolded(out, "END:VCARD");
    return out;
}

}  // namespace korvel
