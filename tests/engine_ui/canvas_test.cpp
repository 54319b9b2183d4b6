/*
 * Checks how a canvas derives its scale and screen rectangle, and how canvas groups combine down
 * the node tree. Each test builds an overlay scene, changes the screen, canvas or groups, and
 * reads corners or factors back, mostly without stepping the world, so those values have to be
 * current when read. Corners run from bottom-left through top-left and top-right to bottom-right.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine_ui/ui_scene.h"

namespace korvel {
namespace {

using testing::OverlayScene;
using testing::RectLayout;
using testing::rectOf;

struct ScaleCase {
    int width;
    int height;
    CanvasScaleMode mode;
    Vector2 reference;
    float match;
    float expected;
};

TEST(Canvas, ScaleFactorComparesTheScreenWithTheReferenceResolution) {
    // An 800x1200 screen against 800x600 gives a width ratio of 1 and a height ratio of 2. Match 0
    // takes the first, 1 the second, and 0.5 their geometric mean, sqrt(2). For 1920x1080 against
    // 1080x1920 the ratios are reciprocal, so the mean is 1. A zero reference width yields 1
    // instead of a division by zero.
    const ScaleCase cases[] = {
        {1600, 1200, CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 0.0f, 2.0f},
        {800, 1200, CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 0.0f, 1.0f},
        {800, 1200, CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 1.0f, 2.0f},
        {800, 1200, CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 0.5f, std::sqrt(2.0f)},
        {1920, 1080, CanvasScaleMode::ScaleWithScreenSize, {1080, 1920}, 0.5f, 1.0f},
        {400, 300, CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 7.0f, 0.5f},
        {1600, 1200, CanvasScaleMode::ScaleWithScreenSize, {0, 600}, 0.0f, 1.0f},
        {1600, 1200, CanvasScaleMode::ConstantPixelSize, {800, 600}, 0.0f, 1.5f},
    };
    for (const ScaleCase& c : cases) {
        OverlayScene s;
        s.w->screen().setSize(c.width, c.height);
        s.canvas->scaleMode = c.mode;
        s.canvas->referenceResolution = c.reference;
        s.canvas->matchWidthOrHeight = c.match;
        // Set for every row, yet expected back only in the ConstantPixelSize one; the other modes
        // must ignore it.
        s.canvas->setScaleFactor(1.5f);
        EXPECT_NEAR(s.canvas->scaleFactor(), c.expected, 1e-5f)
            << c.width << "x" << c.height << " match " << c.match;
    }
}

TEST(Canvas, ConstantScaleFactorRefusesZeroAndNonNumbers) {
    OverlayScene s;
    s.canvas->setScaleFactor(0.0f);
    EXPECT_GT(s.canvas->scaleFactor(), 0.0f);
    s.canvas->setScaleFactor(std::nanf(""));
    // NaN falls back to exactly 1, while for zero the test asks only for a positive factor.
    EXPECT_EQ(s.canvas->scaleFactor(), 1.0f);
}

TEST(Canvas, OverlayFillsTheScreenInPixelsAtAnyScale) {
    OverlayScene s;
    s.w->screen().setSize(1600, 1200);
    s.canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    s.canvas->referenceResolution = {800, 600};
    RectTransform& canvasRect = rectOf(*s.canvasNode);
    EXPECT_EQ(canvasRect.rect().size(), Vector2(800, 600)) << "laid out in reference units";
    const auto screen = canvasRect.worldCorners();
    EXPECT_EQ(screen[0], Vector3(0, 0, 0));
    EXPECT_EQ(screen[2], Vector3(1600, 1200, 0));

    // 100 x 50 reference units in the top-right corner cover 200 x 100 pixels.
    RectTransform& badge =
        rectOf(s.add("badge", RectLayout{{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}}));
    const auto corners = badge.worldCorners();
    // The scale is 1600 / 800 = 2, so the offset of 10 units from each edge becomes 20 pixels as
    // well.
    EXPECT_EQ(corners[0], Vector3(1600 - 20 - 200, 1200 - 20 - 100, 0));
    EXPECT_EQ(corners[2], Vector3(1580, 1180, 0));
}

TEST(Canvas, OverlayFollowsAScreenResize) {
    OverlayScene s;
    // The anchors span the full width, so the size of 0 in x means "as wide as the canvas", and
    // the top pivot hangs the 40 units below the upper edge.
    RectTransform& bar = rectOf(s.add("bar", RectLayout{{0, 1}, {1, 1}, {0.5f, 1}, {}, {0, 40}}));
    EXPECT_EQ(bar.worldCorners()[2], Vector3(800, 600, 0));
    s.w->screen().setSize(600, 800);
    const auto corners = bar.worldCorners();
    EXPECT_EQ(corners[1], Vector3(0, 800, 0));
    // The new height of 800 less the bar's 40 gives 760.
    EXPECT_EQ(corners[3], Vector3(600, 760, 0));
}

TEST(Canvas, OverlayIgnoresTheNodesAboveIt) {
    OverlayScene s;
    Node& holder = s.w->createNode("holder");
    holder.transform().setLocalPosition({500, -30, 2});
    holder.transform().setLocalScale({3, 3, 3});
    // If the holder counted, its offset of 500 and scale of 3 would move the corners far from 0
    // and 800 by 600.
    s.canvasNode->transform().setParent(&holder.transform());
    rectOf(*s.canvasNode).refresh();
    const auto corners = rectOf(*s.canvasNode).worldCorners();
    EXPECT_NEAR(corners[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR(corners[2].x, 800.0f, 1e-3f);
    EXPECT_NEAR(corners[2].y, 600.0f, 1e-3f);
}

TEST(Canvas, NestedCanvasBelongsToTheRootAndAddsItsEnabledSwitch) {
    OverlayScene s;
    Node& inner = s.add("inner", {});
    Canvas& nested = inner.addComponent<Canvas>();
    EXPECT_EQ(nested.rootCanvas(), s.canvas);
    EXPECT_FALSE(nested.isRootCanvas());
    EXPECT_TRUE(nested.enabledInHierarchy());
    // Only the root is switched off; the nested canvas keeps its own switch on and still reports
    // disabled.
    s.canvas->setEnabled(false);
    EXPECT_FALSE(nested.enabledInHierarchy());
}

TEST(CanvasGroup, GroupsMultiplyDownTheTreeUntilOneIgnoresItsParents) {
    OverlayScene s;
    Node& outer = s.add("outer", {});
    Node& inner = s.add("inner", {}, &outer);
    Node& leaf = s.add("leaf", {}, &inner);
    auto& a = outer.addComponent<CanvasGroup>();
    auto& b = inner.addComponent<CanvasGroup>();
    a.alpha = 0.5f;
    a.interactable = false;
    b.alpha = 0.5f;
    // 0.5 * 0.5 from the two groups above the leaf.
    EXPECT_FLOAT_EQ(CanvasGroup::alphaAt(leaf), 0.25f);
    EXPECT_FALSE(CanvasGroup::interactableAt(leaf));
    // Cuts the walk at the inner group: its own alpha of 0.5 remains, and the outer group's ban on
    // interaction no longer reaches the leaf.
    b.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(CanvasGroup::alphaAt(leaf), 0.5f);
    EXPECT_TRUE(CanvasGroup::interactableAt(leaf));
    // Disabling the inner group also drops its ignoreParentGroups, so the outer alpha of 0.5 and
    // its ban apply again.
    b.setEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::alphaAt(leaf), 0.5f) << "a disabled group counts for nothing";
    EXPECT_FALSE(CanvasGroup::interactableAt(leaf));
    auto& image = leaf.addComponent<Image>();
    image.color.a = 0.5f;
    // The image's own alpha of 0.5 times the 0.5 left from the outer group.
    EXPECT_FLOAT_EQ(image.effectiveAlpha(), 0.25f);
}

}  // namespace
}  // namespace korvel
