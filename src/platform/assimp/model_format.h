#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvel {

// Container of a model file, told by its first bytes: downloaded models are stored under a
// ".fbx" name whatever they are.
enum class ModelFormat { Unknown, GltfBinary, FbxBinary, FbxText };

ModelFormat sniffModelFormat(std::span<const std::uint8_t> head);

// The extension hint Assimp takes for a format read from memory ("glb", "fbx").
std::string assimpHint(ModelFormat format);

// Files embedded in a text FBX are base64 strings (`Content: "..."`). Assimp 5.2 writes them with
// extra "=" padding and crashes reading that back; this trims the padding to the right length.
// False when an embedded string is not base64 at all, which Assimp cannot read safely either.
bool repairFbxTextContent(std::vector<std::uint8_t>& bytes);

}  // namespace korvel
