#pragma once

#include "engine/math/matrix4x4.h"
#include "engine/math/ray.h"
#include "engine/math/vector.h"

namespace korvel {

// Axis-aligned box given by its centre and half size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    Bounds() = default;
    Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void setMinMax(Vector3 min, Vector3 max);

    void encapsulate(Vector3 point);
    void encapsulate(const Bounds& other);
    void expand(float amount) { extents += Vector3::one() * (amount * 0.5f); }
    bool contains(Vector3 point) const;
    bool intersects(const Bounds& other) const;
    // Distance along the ray to where it enters the box (0 from inside); false when it misses.
    bool intersectRay(const Ray& ray, float& distance) const;
    Vector3 closestPoint(Vector3 point) const;

    // The box around this one after the transform (its eight corners transformed).
    Bounds transformed(const Matrix4x4& m) const;

    bool operator==(const Bounds&) const = default;
};

}  // namespace korvel
