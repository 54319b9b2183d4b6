/*
 * Maps a screen point into a rectangle's local space by meeting a ray with the rectangle's plane,
 * and tests containment on the result. The chain of parents is synced first so that the matrices
 * are current, and each degenerate case ends in an empty result rather than a non-finite point.
 */
#include "engine/ui/rect_transform_utility.h"

#include <cmath>

#include "engine/math/ray.h"
#include "engine/render/camera.h"
#include "engine/scene/node.h"
#include "engine/ui/rect_transform.h"

namespace korvel::rect_transform_utility {

namespace {

bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::optional<Vector2> screenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint,
                                               const Camera* camera) {
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y))
        return std::nullopt;
    rect.syncChain();
    const Transform& t = rect.transform();
    // A rectangle squashed to a line or a point covers nothing.
    const Matrix4x4 m = t.localToWorldMatrix();
    const Vector3 spanned =
        Vector3::Cross(m.MultiplyVector(Vector3::right()), m.MultiplyVector(Vector3::up()));
    // The cross product of the transformed x and y axes has no length when either is scaled to
    // nothing or both fall on one line; the negated test turns away NaN too.
    if (!(spanned.sqrMagnitude() > 1e-12f))
        return std::nullopt;
    // An overlay is looked at straight along +z from in front of everything.
    const Ray ray = camera ? camera->screenPointToRay({screenPoint.x, screenPoint.y, 0.0f})
                           : Ray(Vector3(screenPoint.x, screenPoint.y, t.position().z - 1.0f),
                                 Vector3::forward());
    if (!ray.valid())
        return std::nullopt;
    const Vector3 normal = t.rotation() * Vector3::forward();
    const float facing = Vector3::Dot(normal, ray.direction);
    if (std::fabs(facing) < 1e-6f)
        return std::nullopt;
    // Without a camera a negative distance is kept: the ray starts only 1 in front of the pivot,
    // and a tilted rectangle can reach nearer than that.
    const float distance = Vector3::Dot(t.position() - ray.origin, normal) / facing;
    if (!std::isfinite(distance) || (camera && distance < 0.0f))
        return std::nullopt;
    const Vector3 local = t.InverseTransformPoint(ray.getPoint(distance));
    if (!finite(local))
        return std::nullopt;
    return local.xy();
}

bool rectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                  const Camera* camera) {
    const auto local = screenPointToLocalPoint(rect, screenPoint, camera);
    return local && rect.rect().contains(*local);
}

}  // namespace korvel::rect_transform_utility
