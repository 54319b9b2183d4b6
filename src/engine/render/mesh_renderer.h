#pragma once

#include "engine/render/renderer.h"

namespace korvel {

// Draws the mesh of the MeshFilter on its node, one material per sub-mesh.
class MeshRenderer : public Cloneable<MeshRenderer, Renderer> {
  public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<Material> material) {
        setSharedMaterial(std::move(material));
    }

    // The mesh's bounds in world space; an empty box at the node without a mesh.
    Bounds bounds() const override;
};

}  // namespace korvel
