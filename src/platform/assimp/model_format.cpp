#include "platform/assimp/model_format.h"

#include <algorithm>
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

}  // namespace korvel
