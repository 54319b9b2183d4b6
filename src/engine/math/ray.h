#pragma once

#include "engine/math/vector.h"

namespace korvel {

// Half-line from `origin`. The direction is normalised; a zero or non-finite direction stays
// zero and such a ray hits nothing.
struct Ray {
    Vector3 origin;
    Vector3 direction;

    Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {
        if (!valid())
            direction = Vector3::zero();
    }

    Vector3 getPoint(float distance) const { return origin + direction * distance; }
    bool valid() const {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z) &&
               std::isfinite(direction.x) && std::isfinite(direction.y) &&
               std::isfinite(direction.z) && direction.sqrMagnitude() > 0.5f;
    }
};

}  // namespace korvel
