/*
 * Computes bone-deformed vertices in world space, from which both the baked mesh and the bounding
 * box are made. Bones are stored twice: as node references and as paths relative to the renderer's
 * node, recorded when they are set. A copy starts with its source's references and `rebind_` set,
 * and the first use of its bones resolves the paths from its own node instead. The work is delayed
 * because the paths can only be followed once the copy sits in its own tree.
 */
#include "engine/render/skinned_mesh_renderer.h"

#include <string_view>

#include "engine/scene/node.h"

namespace korvel {

namespace {

// Path from `from` to `to` with ".." for each step up, e.g. "../Armature/Hip".
std::string relativePath(const Node& from, const Node& to) {
    // The index in `up` is the number of steps up from `from`. The walk from `to` stops at the
    // first node also in this list, the nearest common ancestor. With `from` = Model/Body and `to`
    // = Model/Armature/Hip, `down` collects Hip and Armature, Model matches at index 1, and the
    // result is "../Armature/Hip".
    std::vector<const Node*> up;
    for (const Node* n = &from; n; n = n->parent())
        up.push_back(n);
    std::vector<std::string> down;
    for (const Node* n = &to; n; n = n->parent()) {
        for (std::size_t i = 0; i < up.size(); ++i) {
            if (up[i] != n)
                continue;
            std::string path;
            for (std::size_t k = 0; k < i; ++k)
                path += "../";
            for (auto it = down.rbegin(); it != down.rend(); ++it)
                path += *it + "/";
            if (!path.empty())
                path.pop_back();
            return path;
        }
        down.push_back(n->name());
    }
    // The nodes share no ancestor; rebinding turns an empty path into a null bone.
    return {};
}

// Follows a path from `relativePath`: one parent for each leading "..", then `find` for the rest.
// "../Armature/Hip" goes up once and looks for "Armature/Hip". Null when the steps lead above the
// root.
Node* resolve(Node& from, std::string_view path) {
    Node* n = &from;
    while (path.starts_with("..")) {
        n = n->parent();
        if (!n)
            return nullptr;
        // Drops the slash along with the dots, unless ".." ends the path.
        path.remove_prefix(path.size() > 2 ? 3 : 2);
    }
    return path.empty() ? n : n->find(path);
}

}  // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& other)
    : Cloneable(other),
      sharedMesh(other.sharedMesh),
      bones_(other.bones_),
      rootBone_(other.rootBone_),
      bonePaths_(other.bonePaths_),
      rootBonePath_(other.rootBonePath_),
      rebind_(true) {}

void SkinnedMeshRenderer::setBones(const std::vector<Node*>& bones) {
    bones_.assign(bones.begin(), bones.end());
    bonePaths_.clear();
    // A null bone keeps its slot with an empty path, since the mesh's weights refer to bones by
    // index.
    for (Node* b : bones)
        bonePaths_.push_back(b ? relativePath(node(), *b) : std::string());
    rebind_ = false;
}

void SkinnedMeshRenderer::setRootBone(Node* bone) {
    rootBone_ = bone;
    rootBonePath_ = bone ? relativePath(node(), *bone) : std::string();
}

// Const because the getters and the skinning call it; the references it rewrites are mutable. It
// does its work once per copy, and every reader of `bones_` or `rootBone_` must call it first, or
// a copy would follow the bones of its source.
void SkinnedMeshRenderer::rebindIfCloned() const {
    if (!rebind_)
        return;
    rebind_ = false;
    for (std::size_t i = 0; i < bones_.size(); ++i)
        bones_[i] = bonePaths_[i].empty() ? nullptr : resolve(node(), bonePaths_[i]);
    rootBone_ = rootBonePath_.empty() ? nullptr : resolve(node(), rootBonePath_);
}

std::vector<Node*> SkinnedMeshRenderer::bones() const {
    rebindIfCloned();
    std::vector<Node*> out;
    for (const auto& b : bones_)
        out.push_back(b.get());
    return out;
}

Node* SkinnedMeshRenderer::rootBone() const {
    rebindIfCloned();
    return rootBone_.get();
}

// Returns one position per mesh vertex, in the same order, and as many normals when asked.
// `sharedMesh` must not be null; both callers check it beforehand.
std::vector<Vector3> SkinnedMeshRenderer::skinnedWorldPositions(
    std::vector<Vector3>* normals) const {
    rebindIfCloned();
    const Mesh& mesh = *sharedMesh;
    const Matrix4x4 own = transform().localToWorldMatrix();
    // Weights are used only when there is one set for each vertex. Otherwise the node's own matrix
    // places the whole mesh rigidly.
    const bool skinned =
        !mesh.boneWeights.empty() && mesh.boneWeights.size() == mesh.vertices.size();
    std::vector<Matrix4x4> skin;
    if (skinned) {
        for (std::size_t i = 0; i < bones_.size(); ++i) {
            Node* bone = bones_[i].get();
            // The bind pose takes a vertex from mesh space into the bone's space, and the bone's
            // current matrix takes it on to the world, hence the order of the product below.
            const Matrix4x4 bind = i < mesh.bindposes.size() ? mesh.bindposes[i] : Matrix4x4{};
            // A missing bone keeps its vertices where the renderer itself puts them.
            skin.push_back(bone ? bone->transform().localToWorldMatrix() * bind : own);
        }
    }
    std::vector<Vector3> out;
    out.reserve(mesh.vertices.size());
    if (normals)
        normals->clear();
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const Vector3 p = mesh.vertices[v];
        const Vector3 n = v < mesh.normals.size() ? mesh.normals[v] : Vector3::zero();
        if (!skinned) {
            out.push_back(own.MultiplyPoint3x4(p));
            if (normals)
                normals->push_back(own.MultiplyVector(n).normalized());
            continue;
        }
        Vector3 sp, sn;
        float total = 0.0f;
        const BoneWeight& w = mesh.boneWeights[v];
        for (int k = 0; k < 4; ++k) {
            const int index = w.boneIndex[static_cast<std::size_t>(k)];
            const float weight = w.weight[static_cast<std::size_t>(k)];
            // Influences without a matching bone are skipped and do not count towards `total`.
            if (weight <= 0.0f || index < 0 || static_cast<std::size_t>(index) >= skin.size())
                continue;
            const Matrix4x4& m = skin[static_cast<std::size_t>(index)];
            sp += m.MultiplyPoint3x4(p) * weight;
            sn += m.MultiplyVector(n) * weight;
            total += weight;
        }
        // No influence was usable, so the vertex is placed as in an unskinned mesh and the
        // division by zero is avoided.
        if (total <= 0.0f) {
            sp = own.MultiplyPoint3x4(p);
            sn = own.MultiplyVector(n);
        } else {
            // Makes the sum a true average when the applied weights do not add up to 1: 0.5 and
            // 0.3 give a total of 0.8 and act as 0.625 and 0.375. The normal needs no division
            // because it is normalised below.
            sp /= total;
        }
        out.push_back(sp);
        if (normals)
            normals->push_back(sn.normalized());
    }
    return out;
}

void SkinnedMeshRenderer::bakeMesh(Mesh& out) const {
    // Cleared first, so a missing or destroyed mesh yields an empty result. `out` must not be
    // `sharedMesh` itself, which is still read afterwards.
    out.clear();
    if (!sharedMesh || !sharedMesh->alive())
        return;
    std::vector<Vector3> normals;
    std::vector<Vector3> world = skinnedWorldPositions(&normals);
    // Undoes the node's transform, so that drawing the baked mesh with this same transform puts it
    // where the skinned one appears.
    const Matrix4x4 toLocal = transform().worldToLocalMatrix();
    for (Vector3& p : world)
        p = toLocal.MultiplyPoint3x4(p);
    for (Vector3& n : normals)
        n = toLocal.MultiplyVector(n).normalized();
    out.vertices = std::move(world);
    out.normals = std::move(normals);
    // Skinning keeps the number and order of the vertices, so UVs, colours and triangle indices
    // carry over unchanged.
    out.uv = sharedMesh->uv;
    out.colors = sharedMesh->colors;
    out.setSubMeshCount(sharedMesh->subMeshCount());
    for (int i = 0; i < sharedMesh->subMeshCount(); ++i)
        out.setTriangles(sharedMesh->triangles(i), i);
    out.recalculateBounds();
}

Bounds SkinnedMeshRenderer::bounds() const {
    // The test for no vertices also guards `world.front()` below.
    if (!sharedMesh || !sharedMesh->alive() || sharedMesh->vertices.empty())
        return Bounds(transform().position(), Vector3::zero());
    const std::vector<Vector3> world = skinnedWorldPositions(nullptr);
    // Starts at a real vertex, as a box started at the origin would always include the origin.
    Bounds b(world.front(), Vector3::zero());
    for (const Vector3& p : world)
        b.encapsulate(p);
    return b;
}

}  // namespace korvel
