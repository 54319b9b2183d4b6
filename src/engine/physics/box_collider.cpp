#include "engine/physics/box_collider.h"

#include <cmath>

#include "engine/physics/raycast_hit.h"
#include "engine/scene/node.h"

namespace korvel {

Node* RaycastHit::node() const {
    return collider ? &collider->node() : nullptr;
}

bool BoxCollider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    if (!ray.valid() || !(maxDistance >= 0.0f))
        return false;
    const Matrix4x4 toWorld = transform().localToWorldMatrix();
    const Matrix4x4 toLocal = toWorld.inverse();
    // The box is tested in local space, where it is axis aligned; distances are measured back in
    // world space, so that a scaled node keeps true distances.
    const Vector3 localOrigin = toLocal.MultiplyPoint3x4(ray.origin);
    const Vector3 localDir = toLocal.MultiplyVector(ray.direction);
    const Ray local(localOrigin, localDir);
    if (!local.valid())
        return false;  // a node scaled to zero on some axis has no volume to hit
    const Bounds box(center, Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)));
    // A ray that starts inside the box does not hit it, so that a box enclosing the camera (a
    // backdrop) never takes the taps meant for what lies in front of it.
    if (box.contains(localOrigin))
        return false;
    float localDistance = 0.0f;
    if (!box.intersectRay(local, localDistance))
        return false;
    const Vector3 localPoint = local.getPoint(localDistance);
    const Vector3 point = toWorld.MultiplyPoint3x4(localPoint);
    const float distance = Vector3::Distance(ray.origin, point);
    if (distance > maxDistance)
        return false;

    // The face whose plane the entry point lies on gives the normal.
    Vector3 localNormal;
    float best = INFINITY;
    const Vector3 rel = localPoint - box.center;
    for (int axis = 0; axis < 3; ++axis) {
        const float gap = std::fabs(std::fabs(rel[axis]) - box.extents[axis]);
        if (gap < best) {
            best = gap;
            localNormal = Vector3::zero();
            // The entered face looks against the ray; this also holds for a box without
            // thickness, whose entry point lies on both of its faces.
            localNormal[axis] = local.direction[axis] > 0.0f ? -1.0f : 1.0f;
        }
    }
    hit.collider = const_cast<BoxCollider*>(this);
    hit.point = point;
    hit.distance = distance;
    // Normals go through the inverse transpose so that they stay perpendicular under scale.
    hit.normal = toLocal.transpose().MultiplyVector(localNormal).normalized();
    return true;
}

Bounds BoxCollider::bounds() const {
    return Bounds(center, size).transformed(transform().localToWorldMatrix());
}

}  // namespace korvel
