#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvel {

// Container of a model file, told by its content: downloaded models are stored under a ".fbx"
// name whatever they are.
enum class ModelFormat { Unknown, GltfBinary, FbxBinary, FbxText };

// Reads the whole file's bytes: a text FBX may open with any number of comment lines.
ModelFormat sniffModelFormat(std::span<const std::uint8_t> bytes);

// The extension hint Assimp takes for a format read from memory ("glb", "fbx").
std::string assimpHint(ModelFormat format);

// Files embedded in a text FBX are base64 strings (`Content: "...", "..."`, one or more per
// file). Assimp 5.2 writes them with extra "=" padding and crashes reading that back; this sets
// the padding of every string of every Content element in the file to the right length. False
// when a Content value is not a base64 string, which Assimp cannot read safely either.
bool repairFbxTextContent(std::vector<std::uint8_t>& bytes);

}  // namespace korvel
