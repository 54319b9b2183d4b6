/*
 * Casts a ray against the colliders in a world's node tree. raycastAll() sends each top node
 * through castInto(), which appends to one shared list, and then sorts that list by distance.
 * raycast() runs the same full cast and keeps the first entry.
 */
#include "engine/physics/physics.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

void castInto(const Node& node, const Ray& ray, float maxDistance, std::uint32_t mask,
              std::vector<RaycastHit>& hits) {
    // An inactive node ends the descent, so its whole subtree is left out.
    if (!node.activeSelf())
        return;
    // The range is checked first because shifting by a negative amount or by 32 and more is
    // undefined. A node off the mask loses only its own colliders; its children are still visited.
    const bool onLayer = node.layer >= 0 && node.layer < 32 && (mask & (1u << node.layer)) != 0;
    if (onLayer) {
        for (const auto& c : node.components()) {
            const auto* collider = dynamic_cast<const Collider*>(c.get());
            if (!collider || !collider->alive() || !collider->enabled())
                continue;
            RaycastHit hit;
            if (collider->raycast(ray, maxDistance, hit))
                hits.push_back(hit);
        }
    }
    for (const auto& child : node.children())
        castInto(*child, ray, maxDistance, mask, hits);
}

}  // namespace

std::vector<RaycastHit> Physics::raycastAll(const World& world, const Ray& ray, float maxDistance,
                                            std::uint32_t layerMask) {
    std::vector<RaycastHit> hits;
    // Written as a negation so that a NaN distance is refused too.
    if (!ray.valid() || !(maxDistance >= 0.0f))
        return hits;
    for (const auto& top : world.sceneRoot().children())
        castInto(*top, ray, maxDistance, layerMask, hits);
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    return hits;
}

bool Physics::raycast(const World& world, const Ray& ray, RaycastHit& hit, float maxDistance,
                      std::uint32_t layerMask) {
    auto hits = raycastAll(world, ray, maxDistance, layerMask);
    if (hits.empty())
        return false;
    hit = hits.front();
    return true;
}

}  // namespace korvel
