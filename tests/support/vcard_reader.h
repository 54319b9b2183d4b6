#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace korvel::testing {

// One property of a vCard as an address book reads it: folded lines joined, the value
// unescaped.
struct VCardProperty {
    std::string name;  // upper case, without parameters
    std::string parameters;
    std::string value;
    std::string raw;  // as written, still escaped
};

inline std::string unescapeVCardText(const std::string& raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            value += (next == 'n' || next == 'N') ? '\n' : next;
        } else {
            value += raw[i];
        }
    }
    return value;
}

// The fields of a structured value (N): split at the semicolons that are not escaped.
inline std::vector<std::string> vCardComponents(const std::string& raw) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            fields.back() += raw.substr(i, 2);
            ++i;
        } else if (raw[i] == ';') {
            fields.emplace_back();
        } else {
            fields.back() += raw[i];
        }
    }
    for (std::string& field : fields)
        field = unescapeVCardText(field);
    return fields;
}

// Reads every property of a vCard text the way RFC 6350 readers do, independently of the
// writer: CRLF (or LF) line ends, a line starting with a space or tab continues the previous
// one, "\\n", "\\,", "\\;" and "\\\\" unescape.
inline std::vector<VCardProperty> readVCardProperties(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        start = end + 1;
    }
    std::vector<VCardProperty> properties;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        std::string head = line.substr(0, colon);
        const std::string raw = colon == std::string::npos ? "" : line.substr(colon + 1);
        VCardProperty property;
        const std::size_t semicolon = head.find(';');
        property.name = head.substr(0, semicolon);
        for (char& c : property.name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (semicolon != std::string::npos)
            property.parameters = head.substr(semicolon + 1);
        property.value = unescapeVCardText(raw);
        property.raw = raw;
        properties.push_back(std::move(property));
    }
    return properties;
}

// The properties of one name, in file order.
inline std::vector<VCardProperty> propertiesNamed(const std::vector<VCardProperty>& all,
                                                  const std::string& name) {
    std::vector<VCardProperty> out;
    for (const VCardProperty& p : all)
        if (p.name == name)
            out.push_back(p);
    return out;
}

}  // namespace korvel::testing
