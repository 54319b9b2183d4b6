#include "platform/assimp/model_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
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

ModelFormat sniffModelFormat(std::span<const std::uint8_t> head) {
    if (startsWith(head, "glTF"))
        return ModelFormat::GltfBinary;
    if (startsWith(head, "Kaydara FBX Binary"))
        return ModelFormat::FbxBinary;
    // An ASCII FBX opens with comment lines and then its header block.
    if (contains(head.first(std::min<std::size_t>(head.size(), 4096)), "FBXHeaderExtension"))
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

bool repairFbxTextContent(std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view kKey = "Content: \"";
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const std::string_view all(text, bytes.size());
    while (true) {
        const std::size_t key = all.find(kKey, at);
        if (key == std::string_view::npos)
            break;
        const std::size_t start = key + kKey.size();
        const std::size_t end = all.find('"', start);
        if (end == std::string_view::npos)
            return false;
        std::size_t digits = start;
        while (digits < end && isBase64Digit(bytes[digits]))
            ++digits;
        for (std::size_t i = digits; i < end; ++i) {
            if (bytes[i] != '=')
                return false;
        }
        const std::size_t length = digits - start;
        if (length % 4 == 1)
            return false;
        out.insert(out.end(), bytes.begin() + static_cast<long>(at),
                   bytes.begin() + static_cast<long>(digits));
        out.insert(out.end(), (4 - length % 4) % 4, '=');
        at = end;
    }
    if (at == 0)
        return true;
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.end());
    bytes.swap(out);
    return true;
}

}  // namespace korvel
