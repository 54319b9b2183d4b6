#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "platform/assimp/model_description.h"
#include "platform/assimp/model_limits.h"

struct aiAnimation;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;
struct aiTexture;

namespace korvel {

class ImageCodec;

// Turns an imported Assimp scene into a ModelDescription in the engine's conventions: the
// right-handed y-up scene is mirrored along x (positions, rotations, bind poses, animation
// keys) with the triangle winding reversed, and an FBX file's own axes and unit are converted
// to y up and metres first. Textures are decoded here, embedded or from the model's folder,
// within a total budget of decoded bytes.
// Throws ModelError.
class AssimpSceneConverter {
  public:
    // `fbx`: the scene comes from an FBX file, whose axes and unit are in its metadata.
    AssimpSceneConverter(const aiScene& scene, bool fbx, std::filesystem::path folder,
                         const ImageCodec& codec, const ModelLimits& limits);

    ModelDescription convert();

  private:
    void addNodes(const aiNode& root);
    int addNode(const aiNode& node, bool root);
    ModelMesh convertMesh(const aiMesh& mesh) const;
    ModelMaterial convertMaterial(const aiMaterial& material);
    int textureFor(const std::string& path);
    int addTexture(ModelTexture texture, const std::string& key);
    ModelTexture decodeEmbedded(const aiTexture& texture, const std::string& name);
    ModelTexture decodeFile(const std::string& path);
    ModelTexture decodeBytes(std::span<const std::uint8_t> bytes, const std::string& name);
    // Checks a texture's size, and the total of all, before it is decoded; counts it.
    void reserveTexture(int width, int height, const std::string& name);
    ModelAnimation convertAnimation(const aiAnimation& animation, unsigned index) const;

    const aiScene& scene_;
    bool fbx_;
    std::filesystem::path folder_;
    const ImageCodec& codec_;
    const ModelLimits& limits_;
    ModelDescription out_;
    std::map<std::string, int> texturesByPath_;
    std::size_t textureBytes_ = 0;
};

}  // namespace korvel
