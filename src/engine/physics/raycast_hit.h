#pragma once

#include "engine/math/vector.h"

namespace korvel {

class Collider;
class Node;

// Where a ray met a collider. A default hit has no collider.
struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;

    Node* node() const;
};

}  // namespace korvel
