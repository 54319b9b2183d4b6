/*
 * Puts the clipping shader on the materials found under a target node, feeds them the plane on
 * each update and restores their former shaders on disable. onEnable fills linkedMaterials and
 * ownShaders_ in step, so one index means the same material in both; onDisable relies on that
 * pairing and empties both.
 */
#include "effects/clipping_plane.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/skinned_mesh_renderer.h"

namespace korvel {

namespace {

// The node and its active descendants, depth first.
void collectActive(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    // An inactive child hides its whole subtree; the starting node itself is taken without a test.
    for (const auto& child : node.children())
        if (child->activeSelf())
            collectActive(*child, out);
}

}  // namespace

void ClippingPlane::onEnable() {
    if (!targetedNode)
        return;
    std::vector<Node*> nodes;
    collectActive(*targetedNode, nodes);
    for (Node* n : nodes) {
        const Renderer* renderer = n->getComponent<MeshRenderer>();
        if (!renderer)
            renderer = n->getComponent<SkinnedMeshRenderer>();
        if (!renderer)
            continue;
        for (const std::shared_ptr<Material>& material : renderer->sharedMaterials()) {
            // A material shared by several renderers is linked once; a second pass would record
            // the clipping shader as its own.
            if (!material || std::find(linkedMaterials.begin(), linkedMaterials.end(), material) !=
                                 linkedMaterials.end())
                continue;
            linkedMaterials.push_back(material);
            ownShaders_.push_back(material->shader());
            material->setShader(clippingShader);
        }
    }
}

void ClippingPlane::update() {
    const Vector3 n = transform().up();
    const Vector3 p = transform().position();
    // The fourth component is minus the dot product of normal and position, so points on the plane
    // evaluate to 0: up (0, 1, 0) at height 2 gives (0, 1, 0, -2).
    planeEquation = {n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)};
    for (const std::shared_ptr<Material>& material : linkedMaterials) {
        material->setVector("_ClippingPlane", planeEquation);
        material->setColor("_ClippingColor", clippingColor);
        material->setFloat("_ClippingColorWidth", clippingWidth);
    }
}

void ClippingPlane::onDisable() {
    // Each material gets the shader it had: a model drawn with anything but the standard
    // shader keeps its look once the cut is gone.
    const Shader* standard = Shader::builtIn("Standard");
    for (std::size_t i = 0; i < linkedMaterials.size(); ++i)
        linkedMaterials[i]->setShader(i < ownShaders_.size() && ownShaders_[i] ? ownShaders_[i]
                                                                               : standard);
    linkedMaterials.clear();
    ownShaders_.clear();
}

}  // namespace korvel
