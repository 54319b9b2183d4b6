/*
 * Converts an imported Assimp scene into a ModelDescription in the engine's left-handed space.
 * convert() fills out_ in a fixed order, materials with their textures, then meshes, nodes and
 * animations, because later steps check their indices against the lists already built. Positions,
 * normals, rotations and bind poses go through the mirrored() overloads, which have to agree with
 * one another. Limits are enforced along the way by throwing ModelError, while a texture that is
 * missing or of an unknown format only leaves its material without one.
 */
#include "platform/assimp/assimp_scene_converter.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "platform/assimp/model_error.h"
#include "platform/files.h"
#include "platform/image_codec.h"

namespace korvel {
namespace {

// The engine is left-handed: mirroring x turns Assimp's right-handed space into it.
Vector3 mirrored(const aiVector3D& v) {
    return {-v.x, v.y, v.z};
}

// Mirroring x reverses the sense of turns about y and z but not about x. A turn of 90 degrees
// about y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707), which is -90 degrees.
Quaternion mirrored(const aiQuaternion& q) {
    return {q.x, -q.y, -q.z, q.w};
}

// Same as multiplying by diag(-1, 1, 1, 1) on both sides: entries in either row 0 or column 0
// change sign, while the corner entry changes twice and stays. The x translation, m[0][3], is
// negated.
Matrix4x4 mirrored(const aiMatrix4x4& m) {
    Matrix4x4 out;
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 4; ++col) {
            const float sign = (row == 0) != (col == 0) ? -1.0f : 1.0f;
            out(static_cast<int>(row), static_cast<int>(col)) = sign * m[row][col];
        }
    }
    return out;
}

std::string text(const aiString& s) {
    return std::string(s.C_Str(), s.length);
}

// False when the scene has no metadata, lacks the key, or stores it with another type than T; the
// value is then left as it was.
template <class T>
bool metadata(const aiScene& scene, const char* key, T& value) {
    return scene.mMetaData && scene.mMetaData->Get(key, value);
}

int axisSetting(const aiScene& scene, const char* key, int fallback) {
    int value = fallback;
    metadata(scene, key, value);
    return value;
}

// The lookup succeeds only for the exact stored type, so float and double are both tried. 0 means
// no unit is known, and the caller then skips the scaling.
float unitScale(const aiScene& scene) {
    float single = 0.0f;
    if (metadata(scene, "UnitScaleFactor", single))
        return single;
    double precise = 0.0;
    if (metadata(scene, "UnitScaleFactor", precise))
        return static_cast<float>(precise);
    return 0.0f;
}

// Basis change of an FBX file (its own up, front and side axes, its unit) to y up, z front,
// x side, in metres.
aiMatrix4x4 fbxToEngineAxes(const aiScene& scene) {
    // Starts as the identity, which remains if the file gives no usable axes or unit.
    aiMatrix4x4 basis;
    if (scene.mMetaData && scene.mMetaData->HasKey("UpAxis")) {
        const int up = axisSetting(scene, "UpAxis", 1);
        const int upSign = axisSetting(scene, "UpAxisSign", 1);
        const int front = axisSetting(scene, "FrontAxis", 2);
        const int frontSign = axisSetting(scene, "FrontAxisSign", 1);
        const int side = axisSetting(scene, "CoordAxis", 0);
        const int sideSign = axisSetting(scene, "CoordAxisSign", 1);
        // The numbers index the matrix below, so each must lie in 0 to 2, and two equal ones would
        // leave a column empty.
        const bool valid = up >= 0 && up < 3 && front >= 0 && front < 3 && side >= 0 && side < 3 &&
                           up != front && up != side && front != side;
        if (valid) {
            aiMatrix4x4 m;
            for (unsigned i = 0; i < 3; ++i)
                m[0][i] = m[1][i] = m[2][i] = 0.0f;
            // Each row picks the file axis that feeds one engine axis. For a z-up file with up 2,
            // front 1 with sign -1 and side 0, the point (0, 0, 5) becomes (0, 5, 0), and the
            // determinant is +1.
            m[0][side] = sideSign < 0 ? -1.0f : 1.0f;
            m[1][up] = upSign < 0 ? -1.0f : 1.0f;
            m[2][front] = frontSign < 0 ? -1.0f : 1.0f;
            // A left-handed axis set would need a mirror of its own; such files are kept as
            // they are rather than turned inside out.
            if (m.Determinant() > 0.0f)
                basis = m;
        }
    }
    // FBX counts its unit in centimetres.
    if (const float unit = unitScale(scene); unit > 0.0f) {
        aiMatrix4x4 scale;
        // A unit of 1 scales by 0.01, and a unit of 100, already metres, by 1.
        aiMatrix4x4::Scaling(aiVector3D(unit / 100.0f), scale);
        basis = scale * basis;
    }
    return basis;
}

}  // namespace

AssimpSceneConverter::AssimpSceneConverter(const aiScene& scene, bool fbx,
                                           std::filesystem::path folder, const ImageCodec& codec,
                                           const ModelLimits& limits)
    : scene_(scene), fbx_(fbx), folder_(std::move(folder)), codec_(codec), limits_(limits) {}

// Can be used once per converter, since the result is moved out of out_. Materials must precede
// meshes, and meshes must precede nodes, for their index checks to work.
ModelDescription AssimpSceneConverter::convert() {
    if (!scene_.mRootNode)
        throw ModelError("the model has no node");
    for (unsigned i = 0; i < scene_.mNumMaterials; ++i)
        out_.materials.push_back(convertMaterial(*scene_.mMaterials[i]));
    for (unsigned i = 0; i < scene_.mNumMeshes; ++i)
        out_.meshes.push_back(convertMesh(*scene_.mMeshes[i]));
    addNodes(*scene_.mRootNode);
    for (unsigned i = 0; i < scene_.mNumAnimations; ++i)
        out_.animations.push_back(convertAnimation(*scene_.mAnimations[i], i));
    return std::move(out_);
}

void AssimpSceneConverter::addNodes(const aiNode& root) {
    // Depth first with a stack of its own: a deep tree costs heap, never call stack.
    struct Pending {
        const aiNode* node;
        // Index into out_.nodes, or -1 for the root.
        int parent;
        std::size_t depth;
    };
    std::vector<Pending> pending{{&root, -1, 0}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // The root has depth 0, so a limit of 3 allows four levels.
        if (next.depth > limits_.maxNodeDepth)
            throw ModelError("the model's nodes nest deeper than the limit of " +
                             std::to_string(limits_.maxNodeDepth));
        const int index = addNode(*next.node, next.parent < 0);
        // The parent is looked up by index because adding a node may have moved the vector's
        // contents. It always exists by now: a node is added before its children are pushed.
        if (next.parent >= 0)
            out_.nodes[static_cast<std::size_t>(next.parent)].children.push_back(index);
        // Pushed last to first, the children are numbered in their file order.
        for (unsigned i = next.node->mNumChildren; i-- > 0;)
            pending.push_back({next.node->mChildren[i], index, next.depth + 1});
    }
}

// Appends one node and returns its index; linking it to the parent is left to addNodes().
int AssimpSceneConverter::addNode(const aiNode& node, bool root) {
    const int index = static_cast<int>(out_.nodes.size());
    ModelNode& out = out_.nodes.emplace_back();
    aiMatrix4x4 transform = node.mTransformation;
    // Only the root takes the FBX basis change; the other nodes inherit it through the hierarchy.
    if (root && fbx_)
        transform = fbxToEngineAxes(scene_) * transform;
    aiVector3D scaling;
    aiQuaternion rotation;
    aiVector3D position;
    transform.Decompose(scaling, rotation, position);
    out.name = text(node.mName);
    out.position = mirrored(position);
    out.rotation = mirrored(rotation);
    // Scale is not mirrored: the diagonal entries keep their sign when x is flipped on both sides.
    out.scale = {scaling.x, scaling.y, scaling.z};
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        // Mesh indices carry over unchanged, since convert() adds every scene mesh in order. One
        // beyond the list is dropped.
        if (node.mMeshes[i] < out_.meshes.size())
            out.meshes.push_back(static_cast<int>(node.mMeshes[i]));
    }
    return index;
}

ModelMesh AssimpSceneConverter::convertMesh(const aiMesh& mesh) const {
    ModelMesh out;
    out.name = text(mesh.mName);
    // -1 stands for no material.
    out.material =
        mesh.mMaterialIndex < out_.materials.size() ? static_cast<int>(mesh.mMaterialIndex) : -1;
    out.vertices.reserve(mesh.mNumVertices);
    for (unsigned i = 0; i < mesh.mNumVertices; ++i)
        out.vertices.push_back(mirrored(mesh.mVertices[i]));
    // Normals and texture coordinates are either left empty or hold one entry per vertex, in
    // vertex order.
    if (mesh.mNormals) {
        out.normals.reserve(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i)
            out.normals.push_back(mirrored(mesh.mNormals[i]));
    }
    if (mesh.mTextureCoords[0]) {
        out.uv.reserve(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i)
            out.uv.push_back({mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y});
    }
    out.triangles.reserve(static_cast<std::size_t>(mesh.mNumFaces) * 3);
    for (unsigned i = 0; i < mesh.mNumFaces; ++i) {
        const aiFace& face = mesh.mFaces[i];
        // Points and lines are left out, so the reserved size is an upper bound.
        if (face.mNumIndices != 3)
            continue;
        // The mirror turns the winding around; swapping two corners gives it back.
        out.triangles.push_back(static_cast<int>(face.mIndices[0]));
        // The corners 0, 1, 2 are stored as 0, 2, 1.
        out.triangles.push_back(static_cast<int>(face.mIndices[2]));
        out.triangles.push_back(static_cast<int>(face.mIndices[1]));
    }
    if (mesh.mNumBones > 0) {
        // Assimp lists vertices per bone, while the result needs bones per vertex, so the
        // influences are regrouped first.
        std::vector<std::vector<std::pair<float, int>>> influences(mesh.mNumVertices);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            out.bones.push_back(text(bone.mName));
            // Bind poses run parallel to the bone names: entry b of both lists describes the same
            // bone.
            out.bindPoses.push_back(mirrored(bone.mOffsetMatrix));
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& weight = bone.mWeights[w];
                if (weight.mVertexId < mesh.mNumVertices)
                    influences[weight.mVertexId].push_back({weight.mWeight, static_cast<int>(b)});
            }
        }
        out.boneWeights.resize(mesh.mNumVertices);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            auto& list = influences[v];
            // Heaviest first, so that the cut to four drops the weakest influences. Equal weights
            // are ordered by the higher bone index.
            std::sort(list.begin(), list.end(), std::greater<>());
            const std::size_t n = std::min<std::size_t>(list.size(), 4);
            float total = 0.0f;
            for (std::size_t k = 0; k < n; ++k)
                total += list[k].first;
            for (std::size_t k = 0; k < n; ++k) {
                out.boneWeights[v].bones[k] = list[k].second;
                // The kept weights are scaled to sum to 1: 0.6 and 0.2 become 0.75 and 0.25. A
                // total of zero gives zero weights instead of a division by zero.
                out.boneWeights[v].weights[k] = total > 0.0f ? list[k].first / total : 0.0f;
            }
        }
    }
    return out;
}

ModelMaterial AssimpSceneConverter::convertMaterial(const aiMaterial& material) {
    ModelMaterial out;
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
        out.name = text(name);
    // White stays if the material has neither a base colour nor a diffuse colour.
    aiColor4D colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (material.Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS)
        material.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    float alpha = colour.a;
    float opacity = 1.0f;
    // Takes the lower value rather than the product, so a transparency stored in both places is
    // not applied twice: 0.5 and 0.5 give 0.5, not 0.25.
    if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS)
        alpha = std::min(alpha, opacity);
    out.baseColor = Color(colour.r, colour.g, colour.b, std::clamp(alpha, 0.0f, 1.0f));
    aiString alphaMode;
    // A glTF material in BLEND mode counts as transparent even with a base alpha of 1, as its
    // texture may carry alpha.
    const bool blended = material.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS &&
                         std::strcmp(alphaMode.C_Str(), "BLEND") == 0;
    out.transparent = blended || out.baseColor.a < 1.0f;

    aiString path;
    if (material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS ||
        material.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS)
        out.texture = textureFor(text(path));
    return out;
}

// Returns the index of the texture in out_.textures, or -1 for none. Results are cached under the
// path as the material spells it, so two spellings of one file are decoded separately.
int AssimpSceneConverter::textureFor(const std::string& path) {
    if (path.empty())
        return -1;
    if (const auto found = texturesByPath_.find(path); found != texturesByPath_.end())
        return found->second;
    ModelTexture texture;
    // Assimp refers to an embedded texture by number as "*0", "*1" and so on.
    if (path[0] == '*') {
        const int index = std::atoi(path.c_str() + 1);
        if (index < 0 || static_cast<unsigned>(index) >= scene_.mNumTextures)
            throw ModelError("the model refers to a missing embedded texture " + path);
        texture = decodeEmbedded(*scene_.mTextures[index], path);
    } else if (const aiTexture* embedded = scene_.GetEmbeddedTexture(path.c_str())) {
        texture = decodeEmbedded(*embedded, path);
    } else {
        texture = decodeFile(path);
    }
    // A texture that is missing or in a format without a decoder leaves its material plain.
    if (texture.rgba.empty()) {
        // The miss is cached as well, so materials sharing the path neither repeat the lookup nor
        // log the warning again.
        texturesByPath_[path] = -1;
        return -1;
    }
    return addTexture(std::move(texture), path);
}

int AssimpSceneConverter::addTexture(ModelTexture texture, const std::string& key) {
    const int index = static_cast<int>(out_.textures.size());
    out_.textures.push_back(std::move(texture));
    texturesByPath_[key] = index;
    return index;
}

// Charges a texture of four bytes per pixel against the model's budget. It must run before the
// pixels are allocated or decoded, or the limit would come too late.
void AssimpSceneConverter::reserveTexture(int width, int height, const std::string& name) {
    if (width > limits_.maxTextureSize || height > limits_.maxTextureSize)
        throw ModelError("texture \"" + name + "\" is " + std::to_string(width) + "x" +
                         std::to_string(height) + ", larger than the limit of " +
                         std::to_string(limits_.maxTextureSize) + " pixels");
    // Negative sizes count as 0. A 2048x1024 picture costs 8,388,608 bytes.
    const std::size_t bytes = static_cast<std::size_t>(std::max(width, 0)) *
                              static_cast<std::size_t>(std::max(height, 0)) * 4;
    // Compares with what is left of the budget instead of adding to the sum, which could overflow.
    // With a limit of 100 and 90 in use, 10 are left and a texture of 12 is refused.
    if (bytes > limits_.maxTextureBytes - std::min(textureBytes_, limits_.maxTextureBytes))
        throw ModelError("the model's textures take more than the limit of " +
                         std::to_string(limits_.maxTextureBytes) + " bytes");
    textureBytes_ += bytes;
}

ModelTexture AssimpSceneConverter::decodeEmbedded(const aiTexture& texture,
                                                  const std::string& name) {
    // A height of 0 is Assimp's mark for a compressed picture; mWidth is then its length in bytes.
    if (texture.mHeight == 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture.pcData);
        return decodeBytes({bytes, texture.mWidth}, name);
    }
    // Uncompressed texels, top row first.
    const int width = static_cast<int>(texture.mWidth);
    const int height = static_cast<int>(texture.mHeight);
    reserveTexture(width, height, name);
    ModelTexture out;
    out.name = name;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const aiTexel& t = texture.pcData[static_cast<std::size_t>(y) * width + x];
            // Rows are written in reverse order, bottom row first: with a height of 4, source row
            // 0 lands in row 3.
            std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            p[0] = t.r;
            p[1] = t.g;
            p[2] = t.b;
            p[3] = t.a;
        }
    }
    return out;
}

ModelTexture AssimpSceneConverter::decodeFile(const std::string& path) {
    // Authoring tools often store absolute paths from another machine: like an address from
    // outside, only the file name is looked up, and only in the model's own folder.
    std::string normalised = path;
    // A backslash does not separate folders on POSIX systems, so without this "C:\art\wood.png"
    // would count as one file name instead of giving "wood.png".
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    const std::string name = std::filesystem::path(normalised).filename().string();
    const auto file = safeChildPath(folder_, name);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (file)
        bytes = readFileBytes(*file);
    // A name refused by safeChildPath and an unreadable file end alike: the empty texture makes
    // textureFor() return -1.
    if (!bytes) {
        log::warning("model texture \"" + path + "\" not found beside the model");
        return {};
    }
    if (bytes->size() > limits_.maxFileBytes)
        throw ModelError("texture \"" + name + "\" is larger than the file size limit");
    return decodeBytes(*bytes, name);
}

ModelTexture AssimpSceneConverter::decodeBytes(std::span<const std::uint8_t> bytes,
                                               const std::string& name) {
    // The picture's header is read first, so its size can be checked against the limits before
    // decoding.
    const ImageInfo info = codec_.readInfo(bytes);
    if (info.format == ImageFormat::Unknown) {
        log::warning("model texture \"" + name +
                     "\" is not a PNG or JPEG picture: the model shows without it");
        return {};
    }
    reserveTexture(info.width, info.height, name);
    DecodedImage image = codec_.decode(bytes);
    // Unlike an unknown format, a PNG or JPEG that fails to decode rejects the whole model.
    if (!image.ok())
        throw ModelError("texture \"" + name + "\" cannot be decoded: " + image.error);
    ModelTexture out;
    out.name = name;
    out.width = image.width;
    out.height = image.height;
    out.rgba = std::move(image.rgba);
    return out;
}

ModelAnimation AssimpSceneConverter::convertAnimation(const aiAnimation& animation,
                                                      unsigned index) const {
    // Files may leave the rate at 0; 25 ticks per second is then assumed, so 50 ticks last 2
    // seconds.
    const double ticksPerSecond = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
    const auto seconds = [&](double ticks) { return static_cast<float>(ticks / ticksPerSecond); };
    ModelAnimation out;
    out.name = text(animation.mName);
    if (out.name.empty())
        out.name = "Take " + std::to_string(index + 1);
    out.duration = seconds(animation.mDuration);
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        ModelAnimationChannel keys;
        // Channels name their node instead of indexing it; the text is the same one addNode()
        // stores as the node's name.
        keys.node = text(channel.mNodeName);
        for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
            const aiVectorKey& key = channel.mPositionKeys[k];
            // Keys are mirrored exactly like the node transforms they replace; scale keys, like
            // node scales, are copied as they are.
            keys.positions.push_back({seconds(key.mTime), mirrored(key.mValue)});
        }
        for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
            const aiQuatKey& key = channel.mRotationKeys[k];
            keys.rotations.push_back({seconds(key.mTime), mirrored(key.mValue)});
        }
        for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
            const aiVectorKey& key = channel.mScalingKeys[k];
            keys.scales.push_back({seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
        }
        out.channels.push_back(std::move(keys));
    }
    return out;
}

}  // namespace korvel
