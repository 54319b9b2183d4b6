/*
 * Places the mesh's local bounds in the world afresh on each call, so moving the node or swapping
 * the mesh needs no notification.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/render/mesh_filter.h"
#include "engine/scene/node.h"

namespace korvel {

Bounds MeshRenderer::bounds() const {
    const auto* filter = getComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh || !filter->sharedMesh->alive())
        return Bounds(transform().position(), Vector3::zero());
    return filter->sharedMesh->bounds().transformed(transform().localToWorldMatrix());
}

}  // namespace korvel
