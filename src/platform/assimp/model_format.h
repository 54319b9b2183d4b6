#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvel {

// Container of a model file, told by its first bytes: downloaded models are stored under a
// ".fbx" name whatever they are.
enum class ModelFormat { Unknown, GltfBinary, FbxBinary, FbxText };

ModelFormat sniffModelFormat(std::span<const std::uint8_t> head);

// The extension hint Assimp takes for a format read from memory ("glb", "fbx").
std::string assimpHint(ModelFormat format);

}  // namespace korvel
