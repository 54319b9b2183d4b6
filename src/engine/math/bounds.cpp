/*
 * Growing, testing and transforming axis-aligned boxes. The box is stored as centre and half size,
 * but the work is done on its min and max corners, and setMinMax() turns corners back into the
 * stored form. Comparisons include the faces, so boxes that merely touch intersect.
 */
#include "engine/math/bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

void Bounds::setMinMax(Vector3 lo, Vector3 hi) {
    extents = (hi - lo) * 0.5f;
    center = lo + extents;
}

void Bounds::encapsulate(Vector3 point) {
    setMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
}

void Bounds::encapsulate(const Bounds& other) {
    encapsulate(other.min());
    encapsulate(other.max());
}

bool Bounds::contains(Vector3 p) const {
    const Vector3 lo = min();
    const Vector3 hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::intersects(const Bounds& o) const {
    const Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
}

bool Bounds::intersectRay(const Ray& ray, float& distance) const {
    if (!ray.valid())
        return false;
    const Vector3 lo = min();
    const Vector3 hi = max();
    // Starting at 0 ignores hits behind the origin and gives distance 0 from inside.
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        // Nearly parallel to this pair of faces: dividing would blow up, so only the origin's
        // position decides.
        if (std::fabs(d) < 1e-12f) {
            if (o < lo[axis] || o > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - o) / d;
        float t1 = (hi[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        // The ray is inside the box where all three axis intervals overlap. Entering at 1 and 2
        // and leaving at 3 and 5 leaves the interval 2 to 3.
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    distance = tNear;
    return true;
}

Vector3 Bounds::closestPoint(Vector3 p) const {
    return Vector3::Max(min(), Vector3::Min(max(), p));
}

Bounds Bounds::transformed(const Matrix4x4& m) const {
    const Vector3 lo = min();
    const Vector3 hi = max();
    Bounds out;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: 5 is binary 101, giving hi.x, lo.y, hi.z.
        const Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const Vector3 p = m.MultiplyPoint3x4(corner);
        if (first) {
            // The first corner replaces the default box, which would otherwise become part of the
            // result.
            out = Bounds(p, Vector3::zero());
            first = false;
        } else {
            out.encapsulate(p);
        }
    }
    return out;
}

}  // namespace korvel
