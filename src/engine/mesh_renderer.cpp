/*
 * Gives a mesh's bounds in world space, or a box of zero size at the node's position when there is
 * no live mesh.
 */
#include "engine/mesh_renderer.h"

#include "engine/mesh_filter.h"
#include "engine/node.h"

namespace korvel {

Bounds MeshRenderer::bounds() const {
    const auto* filter = getComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh || !filter->sharedMesh->alive())
        return Bounds(transform().position(), Vector3::zero());
    return filter->sharedMesh->bounds().transformed(transform().localToWorldMatrix());
}

}  // namespace korvel
