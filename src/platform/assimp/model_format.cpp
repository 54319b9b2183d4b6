#include "platform/assimp/model_format.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace korvel {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool contains(std::span<const std::uint8_t> bytes, std::string_view word) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const std::string_view text(begin, bytes.size());
    return text.find(word) != std::string_view::npos;
}

bool isBase64Digit(std::uint8_t c) {
    return std::isalnum(c) || c == '+' || c == '/';
}

}  // namespace

ModelFormat sniffModelFormat(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "glTF"))
        return ModelFormat::GltfBinary;
    if (startsWith(bytes, "Kaydara FBX Binary"))
        return ModelFormat::FbxBinary;
    // An ASCII FBX opens with any number of comment lines and then its header block.
    if (contains(bytes, "FBXHeaderExtension"))
        return ModelFormat::FbxText;
    return ModelFormat::Unknown;
}

std::string assimpHint(ModelFormat format) {
    switch (format) {
        case ModelFormat::GltfBinary:
            return "glb";
        case ModelFormat::FbxBinary:
        case ModelFormat::FbxText:
            return "fbx";
        case ModelFormat::Unknown:
            break;
    }
    return "";
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '|' || c == '-';
}

// Trims or adds "=" to the base64 string between `start` and the closing quote `end`; false when
// it is not base64 data.
bool appendRepairedString(std::string_view all, std::size_t start, std::size_t end,
                          std::string& out) {
    std::size_t digits = start;
    while (digits < end && isBase64Digit(static_cast<std::uint8_t>(all[digits])))
        ++digits;
    for (std::size_t i = digits; i < end; ++i) {
        if (all[i] != '=')
            return false;
    }
    const std::size_t length = digits - start;
    if (length % 4 == 1)
        return false;
    out.append(all.substr(start, length));
    out.append((4 - length % 4) % 4, '=');
    return true;
}

// Repairs the values of one Content element, which start at `at`: quoted strings separated by
// commas or line ends, up to the next key or bracket. Returns where the element ends, or npos
// when one of its values is not a base64 string.
std::size_t repairContentValues(std::string_view all, std::size_t at, std::string& out) {
    while (at < all.size()) {
        const char c = all[at];
        if (isBlank(c) || c == ',') {
            out.push_back(c);
            ++at;
        } else if (c == ';') {
            const std::size_t line = all.find('\n', at);
            const std::size_t stop = line == std::string_view::npos ? all.size() : line;
            out.append(all.substr(at, stop - at));
            at = stop;
        } else if (c == '"') {
            const std::size_t end = all.find('"', at + 1);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            out.push_back('"');
            if (!appendRepairedString(all, at + 1, end, out))
                return std::string_view::npos;
            out.push_back('"');
            at = end + 1;
        } else if (c == '{' || c == '}') {
            return at;
        } else {
            // Anything else is either the next element's key or a value that is not a string.
            std::size_t word = at;
            while (word < all.size() && isWordChar(all[word]))
                ++word;
            if (word < all.size() && all[word] == ':' && word > at)
                return at;
            return std::string_view::npos;
        }
    }
    return at;
}

}  // namespace

bool repairFbxTextContent(std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view kKey = "Content:";
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(bytes.size());
    bool found = false;
    std::size_t at = 0;
    // One pass over the whole file, stepping over strings and comments, so that every Content
    // key is found wherever it is and no text inside a string is taken for one.
    while (at < all.size()) {
        const char c = all[at];
        if (c == '"') {
            const std::size_t end = all.find('"', at + 1);
            const std::size_t stop = end == std::string_view::npos ? all.size() : end + 1;
            out.append(all.substr(at, stop - at));
            at = stop;
        } else if (c == ';') {
            const std::size_t line = all.find('\n', at);
            const std::size_t stop = line == std::string_view::npos ? all.size() : line;
            out.append(all.substr(at, stop - at));
            at = stop;
        } else if (all.compare(at, kKey.size(), kKey) == 0 &&
                   (at == 0 || !isWordChar(all[at - 1]))) {
            found = true;
            out.append(kKey);
            at = repairContentValues(all, at + kKey.size(), out);
            if (at == std::string_view::npos)
                return false;
        } else {
            out.push_back(c);
            ++at;
        }
    }
    if (found)
        bytes.assign(out.begin(), out.end());
    return true;
}

}  // namespace korvel
