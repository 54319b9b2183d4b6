#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/scene/object.h"

namespace korvel {

class Node;

// Draws a mesh deformed by bones: each vertex follows up to four bones by its weights, through
// the mesh's bind poses. Bones are nodes of the same model; a cloned model's renderer finds its
// own bones again by their path relative to its node.
class SkinnedMeshRenderer : public Cloneable<SkinnedMeshRenderer, Renderer> {
  public:
    SkinnedMeshRenderer() = default;
    SkinnedMeshRenderer(const SkinnedMeshRenderer& other);

    std::shared_ptr<Mesh> sharedMesh;

    // Must be called once the renderer is on its node.
    void setBones(const std::vector<Node*>& bones);
    std::vector<Node*> bones() const;
    Node* rootBone() const;
    void setRootBone(Node* bone);

    // The deformed mesh in the renderer's local space (positions and normals).
    void bakeMesh(Mesh& out) const;
    // The deformed mesh's box in world space.
    Bounds bounds() const override;

  private:
    std::vector<Vector3> skinnedWorldPositions(std::vector<Vector3>* normals) const;
    void rebindIfCloned() const;

    mutable std::vector<Ref<Node>> bones_;
    mutable Ref<Node> rootBone_;
    std::vector<std::string> bonePaths_;
    std::string rootBonePath_;
    mutable bool rebind_ = false;
};

}  // namespace korvel
