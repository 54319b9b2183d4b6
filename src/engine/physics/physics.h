#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/math/ray.h"
#include "engine/physics/raycast_hit.h"

namespace korvel {

class World;

// Ray casts against the colliders of a world's scene.
class Physics {
  public:
    static constexpr int kIgnoreRaycastLayer = 2;
    // Every layer but "Ignore Raycast".
    static constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Every hit within `maxDistance`, nearest first (tree order among equal distances). Colliders
    // that are disabled, on inactive nodes, or on layers outside `layerMask` are skipped, and so
    // are those the ray starts inside; an invalid ray hits nothing.
    static std::vector<RaycastHit> raycastAll(const World& world, const Ray& ray,
                                              float maxDistance = kInfinity,
                                              std::uint32_t layerMask = kDefaultRaycastLayers);
    // The nearest hit; false when there is none.
    static bool raycast(const World& world, const Ray& ray, RaycastHit& hit,
                        float maxDistance = kInfinity,
                        std::uint32_t layerMask = kDefaultRaycastLayers);
};

// Shorthand for Physics::raycastAll.
inline std::vector<RaycastHit> raycastAll(
    const World& world, const Ray& ray, float maxDistance = Physics::kInfinity,
    std::uint32_t layerMask = Physics::kDefaultRaycastLayers) {
    return Physics::raycastAll(world, ray, maxDistance, layerMask);
}

}  // namespace korvel
