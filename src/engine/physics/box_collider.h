#pragma once

#include "engine/physics/collider.h"

namespace korvel {

// A box in the node's local space, given by its centre and size; it follows the node's
// position, rotation and scale.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
  public:
    BoxCollider() = default;
    BoxCollider(Vector3 center_, Vector3 size_) : center(center_), size(size_) {}

    Vector3 center;
    Vector3 size{1, 1, 1};

    bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    Bounds bounds() const override;
};

}  // namespace korvel
