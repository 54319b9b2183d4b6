/*
 * Turns a ModelDescription into live nodes under one new root in the world. Textures, materials
 * and meshes are made first, in the model's order, so that the indices in the description also
 * index the built lists. The node tree is walked next, recording each built node and its parent by
 * the same indices. Skins and animations come last, because they find their nodes by name among
 * those recorded.
 */
#include "platform/assimp/model_node_builder.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/texture2d.h"

namespace korvel {
namespace {

// The "Standard" shader's transparent mode, as its material settings spell it.
constexpr float kTransparentMode = 3.0f;
constexpr int kTransparentQueue = 3000;

// Serves for a single build: the lists it fills start empty and are only appended to, and the
// model's pixel buffers are given up on the way.
class Builder {
  public:
    Builder(World& world, ModelDescription& model, const ModelImportOptions& options)
        : world_(world), model_(model), options_(options) {}

    Node& build(const std::string& name) {
        makeTextures();
        makeMaterials();
        makeMeshes();
        Node& root = world_.createNode(name);
        {
            World::BuildScope scope(world_, root);
            // Sized before the walk because fill writes by index. A node that the walk does not
            // reach keeps a null entry, and -1 stands for no parent.
            nodes_.resize(model_.nodes.size(), nullptr);
            parents_.resize(model_.nodes.size(), -1);
            if (!model_.nodes.empty())
                fill(root);
            // Has to follow fill, which puts the transform of nodes[0] on the root. Only the root
            // is reset; the nodes below keep their local transforms.
            if (!options_.keepFileTransform) {
                root.transform().setLocalPosition({});
                root.transform().setLocalRotation(Quaternion::identity());
                root.transform().setLocalScale(Vector3::one());
            }
            bindSkins();
            addAnimations(root);
        }
        return root;
    }

  private:
    // A skinned renderer waiting for its bones: they may be nodes that the walk has not made yet
    // when the renderer is added. `mesh` points into the model's mesh list, which must not be
    // resized during the build.
    struct Skin {
        SkinnedMeshRenderer* renderer;
        const ModelMesh* mesh;
    };

    void makeTextures() {
        // The pixels move into the textures: the model's bytes are not needed afterwards.
        for (ModelTexture& t : model_.textures) {
            auto texture = std::make_shared<Texture2D>();
            texture->name = t.name;
            texture->loadRawData(t.width, t.height, std::move(t.rgba));
            textures_.push_back(std::move(texture));
        }
    }

    void makeMaterials() {
        for (const ModelMaterial& m : model_.materials) {
            auto material = std::make_shared<Material>("Standard");
            material->name = m.name;
            material->setColor(m.baseColor);
            // The default of -1, like an index past the list, leaves the material without a main
            // texture instead of reading out of bounds.
            if (m.texture >= 0 && static_cast<std::size_t>(m.texture) < textures_.size())
                material->setMainTexture(textures_[static_cast<std::size_t>(m.texture)]);
            if (m.transparent) {
                material->setFloat("_Mode", kTransparentMode);
                material->enableKeyword("_ALPHABLEND_ON");
                material->setRenderQueue(kTransparentQueue);
            }
            materials_.push_back(std::move(material));
        }
    }

    void makeMeshes() {
        for (const ModelMesh& m : model_.meshes) {
            auto mesh = std::make_shared<Mesh>();
            mesh->name = m.name;
            mesh->vertices = m.vertices;
            mesh->normals = m.normals;
            mesh->uv = m.uv;
            mesh->setTriangles({m.triangles.begin(), m.triangles.end()});
            // A differing count, such as 0 normals for 24 vertices, has the normals computed;
            // equal counts keep the file's own.
            if (mesh->normals.size() != mesh->vertices.size())
                mesh->recalculateNormals();
            for (const ModelBoneWeight& w : m.boneWeights)
                mesh->boneWeights.push_back({w.bones, w.weights});
            mesh->bindposes = m.bindPoses;
            mesh->recalculateBounds();
            meshes_.push_back(std::move(mesh));
        }
    }

    std::shared_ptr<Material> materialOf(const ModelMesh& mesh) {
        if (mesh.material >= 0 && static_cast<std::size_t>(mesh.material) < materials_.size())
            return materials_[static_cast<std::size_t>(mesh.material)];
        // Made on first need, then shared by every mesh of this model whose material index is out
        // of range.
        if (!fallback_)
            fallback_ = std::make_shared<Material>("Standard");
        return fallback_;
    }

    // Depth first with a stack of its own, so that a deep tree costs heap, never call stack.
    void fill(Node& root) {
        // Index 0 is paired with the root that build created, so the file's root node becomes that
        // node, under the caller's name, and not a child of it.
        std::vector<std::pair<Node*, int>> pending{{&root, 0}};
        while (!pending.empty()) {
            // Copied out of the vector, since pop_back destroys the entry and the pushes below may
            // reallocate the storage.
            const auto [node, index] = pending.back();
            pending.pop_back();
            const ModelNode& source = model_.nodes[static_cast<std::size_t>(index)];
            nodes_[static_cast<std::size_t>(index)] = node;
            node->transform().setLocalPosition(source.position);
            node->transform().setLocalRotation(source.rotation);
            node->transform().setLocalScale(source.scale);
            // One mesh sits on the node itself; several get a child each.
            for (const int meshIndex : source.meshes) {
                // With meshes {4} the renderer goes on the node; with {4, 7} two children named
                // after those meshes hold one each. Such children have no entry in nodes_, so
                // bones and animation channels cannot resolve to them.
                Node& holder = source.meshes.size() == 1
                                   ? *node
                                   : node->createChild(
                                         model_.meshes[static_cast<std::size_t>(meshIndex)].name);
                addRenderer(holder, meshIndex);
            }
            for (const int child : source.children) {
                // Siblings are created here in file order, although the stack then visits the last
                // one first. The parent index is what pathOf climbs by.
                parents_[static_cast<std::size_t>(child)] = index;
                Node& made = node->createChild(model_.nodes[static_cast<std::size_t>(child)].name);
                pending.push_back({&made, child});
            }
        }
    }

    void addRenderer(Node& holder, int meshIndex) {
        const ModelMesh& source = model_.meshes[static_cast<std::size_t>(meshIndex)];
        const std::shared_ptr<Mesh>& mesh = meshes_[static_cast<std::size_t>(meshIndex)];
        if (source.bones.empty()) {
            holder.addComponent<MeshFilter>(mesh);
            holder.addComponent<MeshRenderer>(materialOf(source));
            return;
        }
        auto& skinned = holder.addComponent<SkinnedMeshRenderer>();
        skinned.sharedMesh = mesh;
        skinned.setSharedMaterial(materialOf(source));
        // The renderer has its mesh and material now; bindSkins gives it the bones once the whole
        // tree exists.
        skins_.push_back({&skinned, &source});
    }

    // The first node of that name that was built.
    int indexNamed(const std::string& name) const {
        for (std::size_t i = 0; i < model_.nodes.size(); ++i) {
            if (model_.nodes[i].name == name && nodes_[i])
                return static_cast<int>(i);
        }
        return -1;
    }

    Node* nodeNamed(const std::string& name) const {
        const int index = indexNamed(name);
        return index < 0 ? nullptr : nodes_[static_cast<std::size_t>(index)];
    }

    // The node's names from below the root down to it, made only for the nodes animations name.
    std::optional<std::string> pathOf(const std::string& name) const {
        int index = indexNamed(name);
        if (index < 0)
            return std::nullopt;
        std::vector<const std::string*> names;
        // Stops at index 0, so the root's name is left out, and asking for the root itself gives
        // an empty path.
        for (; index > 0; index = parents_[static_cast<std::size_t>(index)])
            names.push_back(&model_.nodes[static_cast<std::size_t>(index)].name);
        std::string path;
        // The names were gathered from the node upwards, so they are joined in reverse: Spine,
        // then Hips, becomes "Hips/Spine".
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            path += (path.empty() ? "" : "/") + **it;
        return path;
    }

    void bindSkins() {
        for (const Skin& skin : skins_) {
            std::vector<Node*> bones;
            // A bone without a node stays in the list as null. Dropping it would shift the later
            // bones away from their bind poses and from the indices in the vertex weights.
            for (const std::string& bone : skin.mesh->bones)
                bones.push_back(nodeNamed(bone));
            skin.renderer->setBones(bones);
            if (!bones.empty() && bones[0])
                skin.renderer->setRootBone(bones[0]);
        }
    }

    void addAnimations(Node& root) {
        if (model_.animations.empty())
            return;
        auto& animation = root.addComponent<Animation>();
        animation.playAutomatically = options_.autoPlayAnimations;
        for (const ModelAnimation& source : model_.animations) {
            auto clip = std::make_shared<AnimationClip>();
            clip->name = source.name;
            clip->length = source.duration;
            clip->wrapMode = AnimationWrapMode::Loop;
            for (const ModelAnimationChannel& channel : source.channels) {
                const std::optional<std::string> path = pathOf(channel.node);
                // Tests for a missing node, not for an empty path: a channel without a node is
                // skipped, while one that animates the root has the path "" and is kept.
                if (!path)
                    continue;
                NodeCurves curves;
                curves.path = *path;
                for (const auto& k : channel.positions)
                    curves.positions.push_back({k.time, k.value});
                for (const auto& k : channel.rotations)
                    curves.rotations.push_back({k.time, k.value});
                for (const auto& k : channel.scales)
                    curves.scales.push_back({k.time, k.value});
                clip->addCurves(std::move(curves));
            }
            // The first clip becomes the component's default. It is assigned before the line
            // below, which gives the local pointer away.
            if (!animation.clip)
                animation.clip = clip;
            animation.addClip(std::move(clip), source.name);
        }
    }

    World& world_;
    ModelDescription& model_;
    const ModelImportOptions& options_;
    std::vector<std::shared_ptr<Texture2D>> textures_;
    std::vector<std::shared_ptr<Material>> materials_;
    std::shared_ptr<Material> fallback_;
    std::vector<std::shared_ptr<Mesh>> meshes_;
    // Both this and parents_ run parallel to the model's node list.
    std::vector<Node*> nodes_;
    std::vector<int> parents_;
    std::vector<Skin> skins_;
};

}  // namespace

// Needs a mutable model because the texture pixels are moved out of it, so one description should
// be built only once. The Builder ends with this call; the returned node was created through
// `world`.
Node& buildModelNodes(World& world, ModelDescription& model, const std::string& name,
                      const ModelImportOptions& options) {
    return Builder(world, model, options).build(name);
}

}  // namespace korvel
