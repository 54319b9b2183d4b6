/*
 * Flies menu buttons along their anchors in a world stepped by 0.01 s and checks position, scale
 * and status at chosen moments. Panel builds the menu on an inactive node; the tests add items,
 * call ready and only then open and close it, because enabling the panel is what collapses the
 * buttons. A flight takes 0.5 s here, and the waiting times are picked to fall just before or
 * after its stages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"
#include "widgets/menu3d.h"

namespace korvel::testing {
namespace {

// A panel whose items fly from x = 0 to the anchors given.
struct Panel {
    TestWorld w{0.01f};
    // Made inactive before the menu is added, so that the menu isn't enabled while its item list
    // is still empty.
    Node& panelNode = inactive(w->createNode("panel"));
    Menu3D& menu = panelNode.addComponent<Menu3D>();

    static Node& inactive(Node& node) {
        node.setActive(false);
        return node;
    }
    // Shows the panel once its items are set, as a widget shows its menu.
    void ready() {
        panelNode.setActive(true);
        w.step();
    }

    Menu3D::MenuItem& addItem(const std::string& name, std::vector<Vector3> anchorPositions,
                              float delayBeforeStart = 0.0f, float delayBeforeClose = 0.0f) {
        Node& button = w->createNode(name, &panelNode);
        Menu3D::MenuItem item;
        item.button = button;
        for (std::size_t i = 0; i < anchorPositions.size(); ++i) {
            Node& anchor = w->createNode(name + "_anchor" + std::to_string(i), &panelNode);
            anchor.transform().setPosition(anchorPositions[i]);
            item.anchors.push_back(anchor);
        }
        item.delayBeforeStart = delayBeforeStart;
        item.delayBeforeClose = delayBeforeClose;
        menu.items.push_back(item);
        return menu.items.back();
    }
    // Looked up by name, since opening can reorder menu.items and an index wouldn't stay with its
    // button.
    Transform& button(const std::string& name) { return w->find(name)->transform(); }
    float scaleOf(const std::string& name) { return button(name).localScale().x; }
};

TEST(Menu3D, RequestsInTheWrongStateAreIgnored) {
    Panel p;
    p.addItem("play", {{0, 0, 0}, {1, 0, 0}});
    p.ready();
    p.menu.CloseMenu();
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
    p.menu.OpenMenu();
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENING);
    p.w.step(5);
    // Both requests are dropped, not queued: the flight goes on and still ends OPENED.
    p.menu.OpenMenu();
    p.menu.CloseMenu();
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENING);
    p.w.stepFor(0.6);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
    EXPECT_NEAR(p.button("play").position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.scaleOf("play"), 1.0f, 1e-4f);
    p.menu.OpenMenu();
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
}

TEST(Menu3D, AtSpeedHalfTheShrinkRunsInTheSecondHalfOfTheFlightHome) {
    Panel p;
    p.addItem("play", {{0, 0, 0}, {1, 0, 0}});
    p.ready();
    p.menu.OpenMenu();
    p.w.stepFor(0.6);
    p.menu.CloseMenu();
    // Going home takes 0.5 s and the shrink starts halfway, at 0.25. At 0.24 the button is still
    // full size, at 0.29 it is shrinking, and at 0.54 it is home with scale 0.
    p.w.stepFor(0.24);
    EXPECT_FLOAT_EQ(p.scaleOf("play"), 1.0f);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSING);
    p.w.stepFor(0.05);
    EXPECT_LT(p.scaleOf("play"), 1.0f);
    EXPECT_GT(p.scaleOf("play"), 0.0f);
    p.w.stepFor(0.25);
    EXPECT_FLOAT_EQ(p.scaleOf("play"), 0.0f);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
    EXPECT_NEAR(p.button("play").position().x, 0.0f, 1e-4f);
}

TEST(Menu3D, TheItemWithMoreAnchorsOpensAndClosesFirst) {
    Panel p;
    p.addItem("two", {{0, 0, 0}, {1, 0, 0}}, 0.2f, 0.2f);
    p.addItem("three", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0.2f, 0.2f);
    p.ready();
    p.menu.OpenMenu();
    EXPECT_EQ(p.menu.items[0].anchors.size(), 3u);
    // The delays add up in list order: "three" starts after 0.2 s and "two" after 0.2 + 0.2 = 0.4,
    // so at 0.3 only the first has begun to grow.
    p.w.stepFor(0.3);
    EXPECT_GT(p.scaleOf("three"), 0.0f);
    EXPECT_FLOAT_EQ(p.scaleOf("two"), 0.0f);
    p.w.stepFor(1.0);
    ASSERT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
    p.menu.CloseMenu();
    // Leaving at 0.2 and shrinking from halfway, "three" gets smaller from 0.45 on; "two" leaves
    // at 0.4 and keeps its size until 0.65. At 0.56 the two differ.
    p.w.stepFor(0.3 + 0.26);
    EXPECT_LT(p.scaleOf("three"), 1.0f);
    EXPECT_FLOAT_EQ(p.scaleOf("two"), 1.0f);
}

TEST(Menu3D, TwoAnchorsFlyStraightAndMoreFollowTheCurveThroughEveryAnchor) {
    Panel p;
    p.addItem("straight", {{0, 0, 0}, {2, 0, 0}});
    p.addItem("curved", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    p.ready();
    p.menu.OpenMenu();
    bool passedNearMiddleAnchor = false;
    for (int i = 0; i < 60; ++i) {
        // The panel is active already, so this is just a step of 0.01 s. Sixty of them make 0.6 s,
        // enough for the whole flight, with the position looked at after each one.
        p.ready();
        EXPECT_NEAR(p.button("straight").position().y, 0.0f, 1e-5f);
        const Vector3 c = p.button("curved").position();
        if (std::abs(c.x) < 0.05f && std::abs(c.y - 1.0f) < 0.05f)
            passedNearMiddleAnchor = true;
    }
    EXPECT_TRUE(passedNearMiddleAnchor);
    EXPECT_NEAR(p.button("curved").position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.button("curved").position().y, 1.0f, 1e-4f);
}

// Only the direction asked for last moves the buttons and sets the status.
TEST(Menu3D, ReopeningInTheTailOfACloseAndClosingDuringOpeningDelaysEndConsistent) {
    {
        Panel p;
        p.addItem("fast", {{0, 0, 0}, {1, 0, 0}}, 0.0f, 0.3f);
        p.addItem("slow", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        p.ready();
        p.menu.OpenMenu();
        p.w.stepFor(1.0);
        p.menu.CloseMenu();
        p.w.stepFor(0.55);  // the slow one is home, the fast one still flies home
        // The status turns CLOSED when the first button is home, at 0.5 s, though "fast" left only
        // at 0.3 and would arrive at 0.8. Opening is therefore accepted now, and the old flight
        // has to give way instead of shrinking the button again.
        ASSERT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
        p.menu.OpenMenu();
        p.w.stepFor(2.0);
        EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
        EXPECT_NEAR(p.scaleOf("fast"), 1.0f, 1e-4f);
        EXPECT_NEAR(p.scaleOf("slow"), 1.0f, 1e-4f);
        EXPECT_NEAR(p.button("slow").position().x, 1.0f, 1e-4f);
    }
    {
        Panel p;
        p.addItem("first", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        p.addItem("late", {{0, 0, 0}, {1, 0, 0}}, 0.4f);
        p.ready();
        p.menu.OpenMenu();
        p.w.stepFor(0.55);  // the first is open, the late one waits out its delay
        // The same at the other end: one arrived button makes the status OPENED, so a close can
        // come before "late" is there. What is left of the opening must not bring it out
        // afterwards.
        ASSERT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
        p.menu.CloseMenu();
        p.w.stepFor(2.0);
        EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
        EXPECT_FLOAT_EQ(p.scaleOf("first"), 0.0f);
        EXPECT_FLOAT_EQ(p.scaleOf("late"), 0.0f);
    }
}

TEST(Menu3D, EnablingCollapsesTheButtonsAndStopsAFlight) {
    Panel p;
    p.addItem("play", {{0, 0, 0}, {1, 0, 0}});
    p.ready();
    p.menu.OpenMenu();
    p.w.stepFor(0.2);
    p.panelNode.setActive(false);
    p.panelNode.setActive(true);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
    // Long enough for the stopped flight to have arrived, had it gone on.
    p.w.stepFor(1.0);
    EXPECT_FLOAT_EQ(p.scaleOf("play"), 0.0f);
    EXPECT_NEAR(p.button("play").position().x, 0.0f, 1e-5f);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
}

TEST(Menu3D, AnItemWithUnderTwoAnchorsIsReportedAndLeftStill) {
    Panel p;
    p.addItem("lonely", {{5, 0, 0}});
    p.addItem("play", {{0, 0, 0}, {1, 0, 0}});
    p.ready();
    EXPECT_TRUE(p.w.log().contains(log::Level::Warning, "item"));
    p.menu.OpenMenu();
    p.w.stepFor(1.0);
    // The item that can't fly must not hold up the status; "play" carries it to both ends.
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::OPENED);
    p.menu.CloseMenu();
    p.w.stepFor(1.0);
    EXPECT_EQ(p.menu.status, MenuBurgerStatus::CLOSED);
}

}  // namespace
}  // namespace korvel::testing
