/*
 * Builds a 3D menu panel from four button descriptions and follows it from rejected entries
 * through the opening flight to the action of a tapped button. The panel starts hidden, so the
 * test activates it and runs a frame before it opens the menu.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "screens/menu3d_panel.h"
#include "support/test_world.h"
#include "widgets/click_action_launcher.h"
#include "widgets/menu3d.h"

namespace korvel::testing {
namespace {

TEST(Menu3DPanel, ButtonsWithTwoToFourAnchorsFlyOutAndFireTheirActions) {
    TestWorld w{0.01f};
    Node& widget = w->createNode("videoWidget");
    widget.transform().setPosition({10, 0, 0});
    const Menu3DPanel panel = buildMenu3DPanel(
        widget, "menu3D",
        {{"play", {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}}, 0.0f, 0.1f, nullptr},
         {"sound", {{0, 0, 0}, {-1, 1, 0}}, 0.2f, 0.0f, nullptr},
         {"broken", {{0, 0, 0}}, 0.0f, 0.0f, nullptr},
         {"long", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 0.0f, 0.0f, nullptr}});
    // A rejected button keeps its place as null, so the indices match the descriptions, while the
    // menu's items hold only the two accepted ones.
    ASSERT_EQ(panel.buttons.size(), 4u);
    EXPECT_NE(panel.buttons[0], nullptr);
    EXPECT_NE(panel.buttons[1], nullptr);
    EXPECT_EQ(panel.buttons[2], nullptr);
    EXPECT_EQ(panel.buttons[3], nullptr);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "broken"));
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "long"));
    ASSERT_EQ(panel.menu->items.size(), 2u);
    EXPECT_FALSE(panel.node->activeSelf());

    panel.node->setActive(true);
    w.step();
    Transform& play = panel.buttons[0]->node().transform();
    Transform& sound = panel.buttons[1]->node().transform();
    // Before opening, a button has scale 0 and waits at its first anchor.
    EXPECT_EQ(play.localScale().x, 0.0f);
    EXPECT_NEAR(play.position().x, 10.0f, 1e-4f);

    panel.menu->OpenMenu();
    // Long enough for the 0.2 second delay of "sound" plus its flight.
    w.stepFor(0.8);
    EXPECT_EQ(panel.menu->status, MenuBurgerStatus::OPENED);
    // Anchors are relative to the widget at x 10: the last ones give 10 + 1 = 11 and 10 - 1 = 9.
    EXPECT_NEAR(play.position().x, 11.0f, 1e-3f);
    EXPECT_NEAR(play.position().y, 1.0f, 1e-3f);
    EXPECT_NEAR(sound.position().x, 9.0f, 1e-3f);
    EXPECT_FLOAT_EQ(panel.menu->items[1].delayBeforeStart, 0.2f);

    int played = 0;
    panel.buttons[0]->onLaunchActionEvent().add([&] { ++played; });
    panel.buttons[0]->TriggerWidgetAction(panel.buttons[0]->elementCollider.get());
    panel.buttons[1]->TriggerWidgetAction(panel.buttons[0]->elementCollider.get());
    EXPECT_EQ(played, 1);
}

}  // namespace
}  // namespace korvel::testing
