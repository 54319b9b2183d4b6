#pragma once

#include <memory>

#include "engine/render/mesh.h"
#include "engine/scene/component.h"

namespace korvel {

// Gives the mesh renderer on its node the mesh to draw.
class MeshFilter : public Cloneable<MeshFilter> {
  public:
    MeshFilter() = default;
    explicit MeshFilter(std::shared_ptr<Mesh> mesh) : sharedMesh(std::move(mesh)) {}

    std::shared_ptr<Mesh> sharedMesh;
};

}  // namespace korvel
