/*
 * Casts rays at box colliders placed in a fresh world and checks what is hit, in what order, and
 * with which distance, point and normal. Most tests build boxes with addBox, shoot along +z from
 * the origin and compare the names of the hit nodes. Two parameterised suites cover what must not
 * be hit: one alters a single target beside a witness box, the other keeps the box and varies the
 * ray.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The position is in world space even when a parent is given, while the size is local to the node
// and is scaled by its transform.
BoxCollider& addBox(World& world, const std::string& name, Vector3 position,
                    Vector3 size = Vector3::one(), Node* parent = nullptr) {
    Node& node = world.createNode(name, parent);
    node.transform().setPosition(position);
    return node.addComponent<BoxCollider>(Vector3::zero(), size);
}

std::vector<std::string> hitNames(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> names;
    for (const RaycastHit& h : hits)
        names.push_back(h.node()->name());
    return names;
}

const Ray kForward{Vector3::zero(), Vector3::forward()};

TEST(Raycast, HitsComeNearestFirstWithTheirNodes) {
    TestWorld w;
    addBox(w.world(), "far", {0, 0, 30});
    addBox(w.world(), "near", {0, 0, 5});
    BoxCollider& wide = addBox(w.world(), "scaled", {0, 0, 12});
    // The unit box becomes 10 deep around z = 12, so it spans 7 to 17.
    wide.node().transform().setLocalScale({1, 1, 10});  // front face at z = 7
    BoxCollider& turned = addBox(w.world(), "turned", {0, 0, 20});
    // Half the diagonal of a unit square is sqrt(0.5), about 0.707, so the nearest edge is at
    // about 19.293.
    turned.node().transform().setEulerAngles({0, 45, 0});  // a corner points at the ray
    // Spans x from 4.5 to 5.5, so a ray along x = 0 misses it.
    addBox(w.world(), "aside", {5, 0, 10});

    const auto hits = raycastAll(w.world(), kForward);
    EXPECT_EQ(hitNames(hits), (std::vector<std::string>{"near", "scaled", "turned", "far"}));
    ASSERT_EQ(hits.size(), 4u);
    // The box centre is at 5 and half its depth is 0.5.
    EXPECT_FLOAT_EQ(hits[0].distance, 4.5f);
    EXPECT_NEAR(hits[1].distance, 7.0f, 1e-4f) << "distances are in world units";
    EXPECT_NEAR(hits[2].distance, 20.0f - std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(hits[0].point, Vector3(0, 0, 4.5f));
    EXPECT_EQ(hits[0].normal, Vector3(0, 0, -1));

    RaycastHit nearest;
    ASSERT_TRUE(Physics::raycast(w.world(), kForward, nearest));
    EXPECT_EQ(nearest.node()->name(), "near");
}

// The three boxes coincide, so only the tie rule decides: the holder's children come first in the
// order they were made, then the later root node. The names are out of alphabetical order to show
// that they play no part.
TEST(Raycast, EqualDistancesKeepSceneOrder) {
    TestWorld w;
    Node& holder = w->createNode("holder");
    addBox(w.world(), "b", {0, 0, 5}, Vector3::one(), &holder);
    addBox(w.world(), "a", {0, 0, 5}, Vector3::one(), &holder);
    addBox(w.world(), "c", {0, 0, 5});
    EXPECT_EQ(hitNames(raycastAll(w.world(), kForward)), (std::vector<std::string>{"b", "a", "c"}));
}

// One way to take the target out of reach: change runs once both boxes exist, and maxDistance
// limits the ray.
struct ExclusionCase {
    const char* name;
    std::function<void(BoxCollider& target, World& world)> change;
    float maxDistance;
};

class RaycastExclusion : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(RaycastExclusion, TargetIsNotHitButOthersAre) {
    TestWorld w;
    Node& parent = w->createNode("parent");
    BoxCollider& target = addBox(w.world(), "target", {0, 0, 5}, Vector3::one(), &parent);
    // Its front face at 1.5 lies within the shortest limit used, 4, so an empty result can't pass
    // for a correct exclusion.
    addBox(w.world(), "witness", {0, 0, 2});
    GetParam().change(target, w.world());
    EXPECT_EQ(hitNames(raycastAll(w.world(), kForward, GetParam().maxDistance)),
              (std::vector<std::string>{"witness"}));
}

// BeyondMaxDistance changes nothing on the target; its front face at 4.5 is simply past the limit
// of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastExclusion,
    ::testing::Values(
        ExclusionCase{"InactiveNode", [](BoxCollider& t, World&) { t.node().setActive(false); },
                      kInf},
        ExclusionCase{"InactiveParent",
                      [](BoxCollider& t, World&) { t.node().parent()->setActive(false); }, kInf},
        ExclusionCase{"DisabledCollider", [](BoxCollider& t, World&) { t.setEnabled(false); },
                      kInf},
        ExclusionCase{"IgnoreRaycastLayer",
                      [](BoxCollider& t, World&) { t.node().layer = Physics::kIgnoreRaycastLayer; },
                      kInf},
        ExclusionCase{"DestroyedCollider",
                      [](BoxCollider& t, World& world) { world.destroyImmediate(t); }, kInf},
        ExclusionCase{"BeyondMaxDistance", [](BoxCollider&, World&) {}, 4.0f},
        ExclusionCase{"ScaledToNothing",
                      [](BoxCollider& t, World&) {
                          // A zero scale removes the box altogether, whereas a zero size with a
                          // normal scale can still be hit, as FlatBoxesAreHit shows.
                          t.node().transform().setLocalScale({1, 0, 1});
                      },
                      kInf},
        ExclusionCase{"RayStartsInside",
                      [](BoxCollider& t, World&) {
                          // With size 4 the box now spans -2 to 2 on each axis, so the ray starts
                          // inside it and passes out through the back without a hit.
                          t.node().transform().setPosition({0, 0, 0});
                          t.size = {4, 4, 4};
                      },
                      kInf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Raycast, LayerMaskSelectsLayers) {
    TestWorld w;
    addBox(w.world(), "zero", {0, 0, 2});
    addBox(w.world(), "five", {0, 0, 4}).node().layer = 5;
    // The mask has one bit per layer: 1u << 5 selects layer 5 and leaves out the nearer box.
    EXPECT_EQ(hitNames(raycastAll(w.world(), kForward, kInf, 1u << 5)),
              (std::vector<std::string>{"five"}));
    EXPECT_EQ(raycastAll(w.world(), kForward, kInf, 1u << 2).size(), 0u);
}

struct DegenerateRay {
    const char* name;
    Ray ray;
    float maxDistance;
};

class RaycastDegenerate : public ::testing::TestWithParam<DegenerateRay> {};

TEST_P(RaycastDegenerate, HitsNothing) {
    TestWorld w;
    // Wide and tall enough that a ray going roughly forward would hit it, so a miss comes from the
    // bad ray or distance and not from aim.
    addBox(w.world(), "box", {0, 0, 5}, {100, 100, 1});
    const DegenerateRay& c = GetParam();
    EXPECT_TRUE(raycastAll(w.world(), c.ray, c.maxDistance).empty());
    RaycastHit hit;
    EXPECT_FALSE(Physics::raycast(w.world(), c.ray, hit, c.maxDistance));
    // A failed cast leaves no collider in the result.
    EXPECT_EQ(hit.collider, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastDegenerate,
    ::testing::Values(DegenerateRay{"ZeroDirection", Ray({0, 0, 0}, {0, 0, 0}), kInf},
                      DegenerateRay{"NaNOrigin", Ray({kNaN, 0, 0}, {0, 0, 1}), kInf},
                      DegenerateRay{"InfiniteOrigin", Ray({0, -kInf, 0}, {0, 0, 1}), kInf},
                      DegenerateRay{"NaNDirection", Ray({0, 0, 0}, {0, kNaN, 1}), kInf},
                      DegenerateRay{"InfiniteDirection", Ray({0, 0, 0}, {0, 0, kInf}), kInf},
                      DegenerateRay{"DefaultRay", Ray(), kInf},
                      DegenerateRay{"NegativeDistance", Ray({0, 0, 0}, {0, 0, 1}), -1.0f},
                      DegenerateRay{"NaNDistance", Ray({0, 0, 0}, {0, 0, 1}), kNaN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Raycast, ColliderFollowsItsNodeAndCentre) {
    TestWorld w;
    Node& parent = w->createNode("parent");
    parent.transform().setPosition({10, 0, 0});
    BoxCollider& box = addBox(w.world(), "box", {0, 0, 0}, {2, 2, 2}, &parent);
    // addBox put the node at the world origin, which under this parent is local (-10, 0, 0); this
    // moves it onto the parent at x = 10.
    box.node().transform().setLocalPosition({0, 0, 0});
    box.center = {0, 0, 6};  // local centre 6 ahead of the node
    const Ray down({10, 0, -10}, {0, 0, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(w.world(), down, hit));
    // The box centre is at z = 6 and its front face at 5, so from z = -10 the distance is 15.
    EXPECT_NEAR(hit.distance, 15.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &box);

    // The box moves along to x = 0 and spans only -1 to 1 there, out of the way of the ray at x =
    // 10.
    parent.transform().setPosition({0, 0, 0});
    EXPECT_FALSE(Physics::raycast(w.world(), down, hit));
    const Bounds b = box.bounds();
    EXPECT_EQ(b.center, Vector3(0, 0, 6));
    EXPECT_EQ(b.size(), Vector3(2, 2, 2));
}

TEST(Raycast, FlatBoxesAreHit) {
    TestWorld w;
    // The scratch card's hit shape: a picture-sized box without thickness.
    BoxCollider& card = addBox(w.world(), "card", {0, 0, 3}, {4, 2, 0});
    // The tilt turns about the box centre, which lies on the ray, so the distance stays 3.
    card.node().transform().setEulerAngles({30, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(w.world(), kForward, hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_LT(hit.normal.z, 0.0f);
}

TEST(Raycast, HitNormalsFaceTheRay) {
    TestWorld w;
    addBox(w.world(), "box", {0, 0, 0}, {2, 2, 2});
    struct {
        Ray ray;
        Vector3 normal;
    } cases[] = {{Ray({0, 0, -5}, {0, 0, 1}), {0, 0, -1}},
                 {Ray({5, 0.5f, 0}, {-1, 0, 0}), {1, 0, 0}},
                 {Ray({0.2f, 5, 0.3f}, {0, -1, 0}), {0, 1, 0}}};
    for (const auto& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast(w.world(), c.ray, hit));
        EXPECT_EQ(hit.normal, c.normal);
        EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace korvel
