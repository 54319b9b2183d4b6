/*
 * Builds a small node tree and checks how components are found, switched on and off, cloned and
 * measured in it. The fixture keeps a pointer to nearly each component it adds, so the searches
 * can be compared by identity. One leaf is inactive from the start, which separates the searches
 * that skip inactive nodes from those told to include them. The last test needs no tree and covers
 * how a sprite fits its rectangle to a texture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/canvas_base.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/rendering_switch.h"
#include "engine/render/sprite_renderer.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// Passes itself to Cloneable so that a cloned node gets a TestCanvas again, which the clone test
// looks up by this type.
class TestCanvas : public Cloneable<TestCanvas, CanvasBase> {};
// A behaviour that is no renderer, collider or canvas, so the rendering switch has to leave it
// alone.
class Marker : public Behaviour {};

// root
//   a (MeshRenderer)
//     a1 (inactive; BoxCollider, SpriteRenderer)
//   b (BoxCollider, TestCanvas, Marker)
class ComponentsTest : public ::testing::Test {
  protected:
    ComponentsTest()
        : root(w->createNode("root")),
          a(root.createChild("a")),
          a1(a.createChild("a1")),
          b(root.createChild("b")) {
        meshRenderer = &a.addComponent<MeshRenderer>();
        a.addComponent<MeshFilter>(Mesh::createCube());
        hiddenBox = &a1.addComponent<BoxCollider>();
        sprite = &a1.addComponent<SpriteRenderer>();
        a1.setActive(false);
        box = &b.addComponent<BoxCollider>();
        canvas = &b.addComponent<TestCanvas>();
        marker = &b.addComponent<Marker>();
    }

    // Must come before the node references, which the constructor fills from this world and then
    // from one another.
    TestWorld w;
    Node& root;
    Node& a;
    Node& a1;
    Node& b;
    MeshRenderer* meshRenderer;
    BoxCollider* hiddenBox;
    SpriteRenderer* sprite;
    BoxCollider* box;
    TestCanvas* canvas;
    Marker* marker;
};

TEST_F(ComponentsTest, GetComponentFindsByTypeAndBaseType) {
    EXPECT_EQ(b.getComponent<BoxCollider>(), box);
    EXPECT_EQ(b.getComponent<Collider>(), box);
    EXPECT_EQ(b.getComponent<CanvasBase>(), canvas);
    // The box and the canvas were added to this node earlier, so a match on either would mean it
    // had become a Behaviour too.
    EXPECT_EQ(b.getComponent<Behaviour>(), marker);
    EXPECT_EQ(b.getComponent<Renderer>(), nullptr);
    EXPECT_EQ(marker->getComponent<BoxCollider>(), box) << "from a sibling component";
    EXPECT_EQ(a1.getComponentInParent<MeshRenderer>(), meshRenderer);
}

TEST_F(ComponentsTest, InChildrenSkipsInactiveNodesUnlessAsked) {
    // hiddenBox comes earlier in the tree, but its node is inactive, so the search goes on to b.
    EXPECT_EQ(root.getComponentInChildren<Collider>(), box);
    EXPECT_EQ(root.getComponentInChildren<Collider>(true), hiddenBox) << "depth first";
    EXPECT_EQ(root.getComponentsInChildren<Renderer>(), (std::vector<Renderer*>{meshRenderer}));
    EXPECT_EQ(root.getComponentsInChildren<Renderer>(true),
              (std::vector<Renderer*>{meshRenderer, sprite}));
    // The starting node gets no exception: a1 is inactive, so even its own sprite is skipped.
    EXPECT_EQ(a1.getComponentInChildren<SpriteRenderer>(), nullptr);
    EXPECT_EQ(a1.getComponentInChildren<SpriteRenderer>(true), sprite);
    // The same searches from a component.
    EXPECT_EQ(meshRenderer->getComponentInChildren<Collider>(true), hiddenBox);
    EXPECT_EQ(meshRenderer->getComponentsInChildren<Collider>(), std::vector<Collider*>{});
    EXPECT_EQ(sprite->getComponentInParent<MeshRenderer>(), meshRenderer);
    // Inactive because of an ancestor counts too.
    a1.setActive(true);
    // a1 is now active by itself, so only the state inherited from a can keep its box out of the
    // result.
    a.setActive(false);
    EXPECT_EQ(root.getComponentsInChildren<Collider>(), (std::vector<Collider*>{box}));
}

TEST_F(ComponentsTest, DestroyedComponentsAreNotFound) {
    w->destroyImmediate(*box);
    EXPECT_EQ(b.getComponent<Collider>(), nullptr);
    EXPECT_EQ(root.getComponentsInChildren<Collider>(true), (std::vector<Collider*>{hiddenBox}));
}

TEST_F(ComponentsTest, RenderingSwitchReachesEveryRendererColliderAndCanvasBelow) {
    Node& outside = w->createNode("outside");
    auto& outsideBox = outside.addComponent<BoxCollider>();

    setRenderingEnabledBelow(root, false);
    EXPECT_FALSE(meshRenderer->enabled());
    EXPECT_FALSE(sprite->enabled()) << "inactive nodes are switched too";
    EXPECT_FALSE(hiddenBox->enabled());
    EXPECT_FALSE(box->enabled());
    EXPECT_FALSE(canvas->enabled());
    EXPECT_TRUE(marker->enabled()) << "behaviours are left alone";
    EXPECT_TRUE(outsideBox.enabled());
    // The switch changes the components' enabled flags and not the nodes' active state.
    EXPECT_TRUE(a.activeSelf());

    setRenderingEnabledBelow(a, true);
    EXPECT_TRUE(meshRenderer->enabled());
    EXPECT_TRUE(sprite->enabled());
    EXPECT_TRUE(hiddenBox->enabled());
    // b is a sibling of a, so switching a's subtree back on doesn't reach it.
    EXPECT_FALSE(box->enabled());
}

TEST_F(ComponentsTest, ClonesCarryTheirComponents) {
    box->center = {1, 2, 3};
    sprite->sortingOrder = 7;
    // The values set just above differ from fresh components, so finding them in the copy shows
    // that the fields were carried over.
    Node& copy = w->instantiate(root);
    ASSERT_NE(copy.find("b"), nullptr);
    auto* copiedBox = copy.find("b")->getComponent<BoxCollider>();
    ASSERT_NE(copiedBox, nullptr);
    EXPECT_NE(copiedBox, box);
    EXPECT_EQ(copiedBox->center, Vector3(1, 2, 3));
    EXPECT_NE(copy.find("b")->getComponent<TestCanvas>(), nullptr);
    auto* copiedSprite = copy.find("a/a1")->getComponent<SpriteRenderer>();
    ASSERT_NE(copiedSprite, nullptr);
    EXPECT_EQ(copiedSprite->sortingOrder, 7);
    EXPECT_FALSE(copy.find("a/a1")->activeSelf());
    EXPECT_EQ(copy.find("a")->getComponent<MeshFilter>()->sharedMesh,
              a.getComponent<MeshFilter>()->sharedMesh)
        << "meshes are shared, not copied";
}

TEST_F(ComponentsTest, RendererBoundsAreInWorldSpace) {
    a.transform().setPosition({1, 0, 0});
    a.transform().setLocalScale({2, 2, 2});
    const Bounds mesh = meshRenderer->bounds();
    EXPECT_EQ(mesh.center, Vector3(1, 0, 0));
    // The cube is one unit wide around its origin, so scale 2 gives size 2, centred on the node at
    // (1, 0, 0).
    EXPECT_EQ(mesh.size(), Vector3(2, 2, 2));

    auto texture = std::make_shared<Texture2D>(200, 100);
    // 200 by 100 pixels at 100 per unit make 2 by 1 units, and the pivot (0, 0) puts the lower
    // left corner on the node.
    sprite->sprite = Sprite::create(texture, Rect(0, 0, 200, 100), {0, 0}, 100.0f);
    a1.transform().setLocalPosition({0, 0, 0});
    const Bounds s = sprite->bounds();  // 2 x 1 units from the pivot, scaled by the parent's 2
    EXPECT_EQ(s.min(), Vector3(1, 0, 0));
    // The parent's scale makes the sprite 4 by 2, so from x = 1 it reaches 5. The bounds are
    // available although a1 is inactive.
    EXPECT_EQ(s.max(), Vector3(5, 2, 0));
}

TEST(Sprite, RectIsClippedToItsTextureAndBadUnitsFallBack) {
    auto texture = std::make_shared<Texture2D>(64, 32);
    // Only 32 by 16 pixels remain to the right of and above (32, 16) in a 64 by 32 texture, and 0
    // pixels per unit is replaced by 100. In texture fractions the rectangle is 32/64 and 16/32,
    // so all four values are 0.5.
    auto sprite = Sprite::create(texture, Rect(32, 16, 100, 100), {0.5f, 0.5f}, 0.0f);
    EXPECT_EQ(sprite->rect(), Rect(32, 16, 32, 16));
    EXPECT_EQ(sprite->pixelsPerUnit(), 100.0f);
    EXPECT_EQ(sprite->uvRect(), Rect(0.5f, 0.5f, 0.5f, 0.5f));
    auto empty = Sprite::create(std::make_shared<Texture2D>(0, 0), Rect(0, 0, 10, 10));
    EXPECT_EQ(empty->rect().width, 0.0f);
    // Dividing by a zero texture size would not give a usable fraction, so the result is an empty
    // rectangle.
    EXPECT_EQ(empty->uvRect(), Rect(0, 0, 0, 0));
    // A null texture still yields a sprite object, one without any size.
    auto none = Sprite::create(nullptr, Rect(0, 0, 10, 10));
    EXPECT_EQ(none->worldSize(), Vector2(0, 0));
}

}  // namespace
}  // namespace korvel
