#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

// A model as read from its file, already in the engine's conventions: y up, left-handed,
// metres, clockwise front faces, texture rows bottom first. It is plain data, made on the
// import thread and turned into engine nodes, meshes and materials on the main thread.

struct ModelTexture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Parameters of the engine's "Standard" shader.
struct ModelMaterial {
    std::string name;
    Color baseColor = Color::white();
    int texture = -1;  // index into ModelDescription::textures
    bool transparent = false;
};

// Up to four bone influences of a vertex, strongest first.
struct ModelBoneWeight {
    std::array<int, 4> bones{0, 0, 0, 0};
    std::array<float, 4> weights{0, 0, 0, 0};
};

struct ModelMesh {
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
    int material = -1;
    // Skinning: names of the bone nodes, their bind poses (mesh space to bone space) and one
    // weight record per vertex. Empty for a rigid mesh.
    std::vector<std::string> bones;
    std::vector<Matrix4x4> bindPoses;
    std::vector<ModelBoneWeight> boneWeights;
};

struct ModelNode {
    std::string name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    std::vector<int> meshes;    // indices into ModelDescription::meshes
    std::vector<int> children;  // indices into ModelDescription::nodes
};

template <class T>
struct ModelKey {
    float time = 0.0f;  // seconds
    T value;
};

// The keys of one animated node.
struct ModelAnimationChannel {
    std::string node;
    std::vector<ModelKey<Vector3>> positions;
    std::vector<ModelKey<Quaternion>> rotations;
    std::vector<ModelKey<Vector3>> scales;
};

struct ModelAnimation {
    std::string name;
    float duration = 0.0f;  // seconds
    std::vector<ModelAnimationChannel> channels;
};

struct ModelDescription {
    std::vector<ModelNode> nodes;  // nodes[0] is the root
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelTexture> textures;
    std::vector<ModelAnimation> animations;

    std::size_t vertexCount() const {
        std::size_t n = 0;
        for (const ModelMesh& mesh : meshes)
            n += mesh.vertices.size();
        return n;
    }
};

}  // namespace korvel
