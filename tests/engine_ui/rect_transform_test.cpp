/*
 * Checks where a RectTransform ends up for given anchors, pivot, position and size, and that
 * changes made through its setters or through the plain Transform agree with each other. Most
 * tests build a root rectangle centred on the origin, hang a child in it and compare world
 * corners. Results are read straight after a change, without stepping the world, so they must
 * already be up to date. The size is the anchors' span in the parent plus the size delta, and the
 * position places the pivot relative to the anchors.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "engine_ui/ui_scene.h"

namespace korvel {
namespace {

using testing::addRect;
using testing::addRectNode;
using testing::RectLayout;
using testing::rectOf;
using testing::TestWorld;

// Compares x and y only; z is left unchecked. The tolerance absorbs float rounding from rotation
// and scaling.
void expectNear(Vector3 actual, Vector2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

struct CornerCase {
    const char* name;
    RectLayout layout;
    // Bottom-left and top-right in the world, the parent spanning (-100, -50) to (100, 50).
    Vector2 bottomLeft;
    Vector2 topRight;
};

// For "top-right inset", the anchor is at (100, 50) and the position moves the pivot to (95, 45),
// so a 20 x 10 size reaches back to (75, 35). With padding, the width is 200 - 20 = 180, hence
// -90..90. A pivot may lie outside: at (2, -1) with size 10, the left edge is 0 - 2 x 10 = -20 and
// the bottom 0 + 1 x 10 = 10.
TEST(RectTransform, WorldCornersFollowAnchorsPivotPositionAndSize) {
    const CornerCase cases[] = {
        {"centred",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}},
         {-10, -5},
         {10, 5}},
        {"bottom-left corner", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 10}}, {-100, -50}, {-80, -40}},
        {"top-right inset", {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {20, 10}}, {75, 35}, {95, 45}},
        {"stretched", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {-100, -50}, {100, 50}},
        {"stretched with padding",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}},
         {-90, -45},
         {90, 45}},
        {"top bar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}}, {-100, 20}, {100, 50}},
        {"left pivot",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {10, 0}, {20, 10}},
         {10, -5},
         {30, 5}},
        {"pivot outside",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {2, -1}, {0, 0}, {10, 10}},
         {-20, 10},
         {-10, 20}},
        {"zero size", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {7, 3}, {0, 0}}, {7, 3}, {7, 3}},
    };
    for (const CornerCase& c : cases) {
        TestWorld w;
        Node& root = w->createNode("root");
        addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}});
        RectTransform& rt = rectOf(addRectNode(w.world(), root, "child", c.layout));
        // Corners run from bottom left to top left, top right and bottom right. Callers index them
        // by number, so the order matters.
        const auto corners = rt.worldCorners();
        expectNear(corners[0], c.bottomLeft, c.name);
        expectNear(corners[1], {c.bottomLeft.x, c.topRight.y}, c.name);
        expectNear(corners[2], c.topRight, c.name);
        expectNear(corners[3], {c.topRight.x, c.bottomLeft.y}, c.name);
        EXPECT_NEAR(rt.rect().width, c.topRight.x - c.bottomLeft.x, 1e-4f) << c.name;
        // The local rectangle is measured from the pivot, so its x is minus the pivot's share of
        // the width: -0.5 x 20 = -10 when centred, -2 x 10 = -20 for the pivot outside.
        EXPECT_NEAR(rt.rect().x, -c.layout.pivot.x * rt.rect().width, 1e-4f) << c.name;
    }
}

TEST(RectTransform, CornersGoThroughTheParentsTransform) {
    TestWorld w;
    Node& root = w->createNode("root");
    RectTransform& parent =
        addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100}});
    root.transform().setLocalScale({2, 2, 1});
    root.transform().setLocalEulerAngles({0, 0, 90});
    parent.setAnchoredPosition({10, 20});
    RectTransform& child =
        rectOf(addRectNode(w.world(), root, "child", {{1, 1}, {1, 1}, {1, 1}, {}, {20, 10}}));
    // The child's top-right is the parent's top-right (100, 50), turned a quarter and doubled.
    const auto corners = child.worldCorners();
    // The quarter turn and doubling take (x, y) to (-2y, 2x). So (100, 50) becomes (-100, 200),
    // and the bottom left (80, 40) becomes (-80, 160), before the parent's position (10, 20) is
    // added.
    expectNear(corners[2], {10 - 100, 20 + 200}, "top right");
    expectNear(corners[0], {10 - 80, 20 + 160}, "bottom left");
}

// The child covers the right half of its parent. At 400 x 300 it is 0.5 x 400 = 200 wide and 300
// high, and since the parent's pivot is its bottom-left corner, the child starts at x = 200.
TEST(RectTransform, StretchedChildFollowsItsParentsSize) {
    TestWorld w;
    Node& root = w->createNode("root");
    RectTransform& parent = addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {}, {200, 100}});
    RectTransform& child =
        rectOf(addRectNode(w.world(), root, "child", {{0.5f, 0}, {1, 1}, {0, 0}, {}, {0, 0}}));
    parent.setSizeDelta({400, 300});
    EXPECT_EQ(child.rect().size(), Vector2(200, 300));
    expectNear(child.worldCorners()[0], {200, 0}, "bottom left moved with the anchors");
}

TEST(RectTransform, PivotChangeKeepsTheAnchoredPositionAndMovesTheRectangle) {
    TestWorld w;
    Node& root = w->createNode("root");
    RectTransform& rt = addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {100, 40}});
    rt.setAnchoredPosition({30, 0});
    // With a centred pivot the rectangle spanned x -20..80. Moving the pivot to the left edge
    // shifts it to 30..130, while the stored position stays 30.
    rt.setPivot({0, 0.5f});
    EXPECT_EQ(rt.anchoredPosition(), Vector2(30, 0));
    expectNear(rt.worldCorners()[0], {30, -20}, "rectangle now starts at the position");
}

TEST(RectTransform, MovesMadeThroughTheTransformShowAsAnchoredPosition) {
    TestWorld w;
    Node& root = w->createNode("root");
    addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100}});
    Node& child =
        addRectNode(w.world(), root, "child", {{1, 0.5f}, {1, 0.5f}, {0, 0.5f}, {}, {50, 50}});
    auto& rt = *child.getComponent<RectTransform>();
    // The anchor is the middle of the parent's right edge, (100, 0), where the child starts.
    // Moving the node by (-40, 5) must therefore read back as exactly that offset, and a zero
    // position must bring it back to the anchor.
    child.transform().setPosition(child.transform().position() + Vector3(-40, 5, 0));
    EXPECT_EQ(rt.anchoredPosition(), Vector2(-40, 5));
    rt.setAnchoredPosition({0, 0});
    EXPECT_EQ(child.transform().position(), Vector3(100, 0, 0));
}

TEST(RectTransform, ValuesThatAreNotNumbersAreRefusedWithAWarning) {
    TestWorld w;
    Node& root = w->createNode("root");
    RectTransform& rt = addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {10, 10}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component refuses the whole call: the valid 1 is not stored either, and the size
    // stays (10, 10). The same goes for the zeros passed along with the other bad values.
    rt.setSizeDelta({nan, 1});
    rt.setAnchoredPosition({inf, 0});
    rt.setPivot({0, nan});
    rt.setAnchors({nan, 0}, {1, 1});
    rt.setSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, inf);
    EXPECT_EQ(rt.sizeDelta(), Vector2(10, 10));
    EXPECT_EQ(rt.anchoredPosition(), Vector2(0, 0));
    EXPECT_EQ(rt.pivot(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rt.anchorMin(), Vector2(0.5f, 0.5f));
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "not a finite number"));
}

TEST(RectTransform, OffsetsMoveOneEdgeOnly) {
    TestWorld w;
    Node& root = w->createNode("root");
    addRect(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100}});
    RectTransform& rt =
        rectOf(addRectNode(w.world(), root, "child", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}}));
    // The child starts out filling the parent, from (-100, -50) to (100, 50). The minimum offset
    // moves the bottom left to (-90, -30), and the maximum one then moves the top right to (70,
    // 50) without disturbing it.
    rt.setOffsetMin({10, 20});
    rt.setOffsetMax({-30, 0});
    const auto corners = rt.worldCorners();
    expectNear(corners[0], {-90, -30}, "bottom left");
    expectNear(corners[2], {70, 50}, "top right");
}

}  // namespace
}  // namespace korvel
