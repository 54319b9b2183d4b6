#pragma once

#include "engine/math/bounds.h"
#include "engine/math/ray.h"
#include "engine/scene/component.h"

namespace korvel {

struct RaycastHit;

// A shape that ray casts can hit. Disabled colliders and colliders of inactive nodes are not hit.
class Collider : public Component {
  public:
    Collider() = default;
    Collider(const Collider& other) = default;

    // Fills `hit` with the nearest entry point within `maxDistance`; false on a miss.
    virtual bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
    // World-space box around the shape.
    virtual Bounds bounds() const = 0;

    bool isTrigger = false;
};

}  // namespace korvel
