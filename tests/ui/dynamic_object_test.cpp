/*
 * Checks how a DynamicObject panel slides between a parked place outside the screen and full view.
 * SlidingPanel builds the scene and its callbacks write into one list, so a test can compare
 * status, position and callback order. Each test calls ready() before it asks for a slide, then
 * steps world time and checks the result. The slide with default speed is expected to be still
 * running after 0.2 s and finished after 0.6 s, which is where the step lengths come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine_ui/ui_scene.h"
#include "shell/check_for_orientation.h"
#include "ui/dynamic_object.h"

namespace korvel::testing {
namespace {

using Transition = DynamicObject::Transition;
using StatusDO = DynamicObject::StatusDO;

// A full-screen panel on an 800 x 600 overlay canvas, with anchors on the screen's four edges.
struct SlidingPanel {
    // Both anchors share one point and the offset is zero, so the small rectangle is centred on
    // the screen edge. The left and right ones are then 800 apart, the top and bottom ones 600,
    // which are the slide distances in the table below.
    static RectLayout edge(Vector2 at) { return {at, at, {0.5f, 0.5f}, {0, 0}, {10, 10}}; }

    OverlayScene scene;
    Node* panelNode = nullptr;
    DynamicObject* panel = nullptr;
    std::vector<std::string> calls;
    Subscription done;

    // The callbacks capture `this`, so a SlidingPanel has to stay where it was built.
    explicit SlidingPanel(Transition transition, bool updateAuto = false) {
        Node& left = scene.add("anchorLeft", edge({0, 0.5f}));
        Node& right = scene.add("anchorRight", edge({1, 0.5f}));
        Node& top = scene.add("anchorTop", edge({0.5f, 1}));
        Node& bottom = scene.add("anchorBottom", edge({0.5f, 0}));
        World::BuildScope build(scene.w.world(), *scene.canvasNode);
        panelNode = &scene.add("panel", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        panel = &panelNode->addComponent<DynamicObject>();
        panel->showTransition = transition;
        panel->updateAuto = updateAuto;
        panel->anchorLeft = rectOf(left);
        panel->anchorRight = rectOf(right);
        panel->anchorTop = rectOf(top);
        panel->anchorBottom = rectOf(bottom);
        panel->onShowTransitionStartAction.add([this] { calls.push_back("show start"); });
        panel->onShowTransitionDoneAction.add([this] { calls.push_back("show done"); });
        panel->onHideTransitionStartAction.add([this] { calls.push_back("hide start"); });
        panel->onHideTransitionDoneAction.add([this] { calls.push_back("hide done"); });
    }
    // The event is subscribed to after the first frame, so one raised during setup would not show
    // up in `calls`.
    void ready() {
        scene.w.step();
        done = panel->onTransitionDoneEvt.subscribe([this] { calls.push_back("done event"); });
    }
    // The panel's bottom-left corner relative to the screen's.
    Vector2 corner() {
        // Subtracting the screen's corner makes the result independent of where the canvas lies in
        // the world: (0, 0) means the panel's corner is on the screen's, and (800, 0) means it is
        // one screen width to the right.
        const Vector3 panelCorner = rectOf(*panelNode).worldCorners()[0];
        const Vector3 screenCorner = rectOf(*scene.canvasNode).worldCorners()[0];
        return {panelCorner.x - screenCorner.x, panelCorner.y - screenCorner.y};
    }
};

struct DirectionCase {
    Transition transition;
    Vector3 vector;
    // This position and the pivot below are expected after ready(), before any slide is asked for.
    Vector2 anchoredAfterSetup;
    Vector2 pivotAfterSetup;
    Vector2 parked;  // bottom-left corner before the show slide
    Vector2 hidden;  // bottom-left corner after the hide slide
};

TEST(DynamicObject, EachDirectionParksSlidesInAndSlidesOutByTheAnchorDistance) {
    // In each row the parked corner plus the vector gives (0, 0). For SLIDELEFT that is 800 - 800
    // = 0, and for SLIDEUP -600 + 600 = 0. The hide slide ends on the side the panel came from, so
    // `hidden` equals `parked`.
    const DirectionCase cases[] = {
        {Transition::SLIDELEFT, {-800, 0, 0}, {800, 0}, {0, 0.5f}, {800, 0}, {800, 0}},
        {Transition::SLIDERIGHT, {800, 0, 0}, {-800, 0}, {1, 0.5f}, {-800, 0}, {-800, 0}},
        {Transition::SLIDEUP, {0, 600, 0}, {0, -600}, {0.5f, 0.5f}, {0, -600}, {0, -600}},
        {Transition::SLIDEDOWN, {0, -600, 0}, {0, 600}, {0.5f, 0.5f}, {0, 600}, {0, 600}},
    };
    for (const DirectionCase& c : cases) {
        // Adds the transition's number to a failure message, since all directions share the same
        // checks.
        SCOPED_TRACE(static_cast<int>(c.transition));
        SlidingPanel p(c.transition);
        p.ready();
        DynamicObject& panel = *p.panel;
        EXPECT_EQ(panel.statusDO, StatusDO::HIDE);
        EXPECT_NEAR(panel.showTransitionVector.x, c.vector.x, 1e-3f);
        EXPECT_NEAR(panel.showTransitionVector.y, c.vector.y, 1e-3f);
        const RectTransform& rect = rectOf(*p.panelNode);
        EXPECT_NEAR(rect.anchoredPosition().x, c.anchoredAfterSetup.x, 1e-3f);
        EXPECT_NEAR(rect.anchoredPosition().y, c.anchoredAfterSetup.y, 1e-3f);
        EXPECT_EQ(rect.pivot().x, c.pivotAfterSetup.x);
        EXPECT_EQ(rect.pivot().y, c.pivotAfterSetup.y);

        panel.PlayShowTransition();
        EXPECT_EQ(panel.statusDO, StatusDO::TRANSITING);
        // No frame has run since the call, so this is the starting place of the slide.
        EXPECT_NEAR(p.corner().x, c.parked.x, 1e-3f);
        EXPECT_NEAR(p.corner().y, c.parked.y, 1e-3f);
        p.scene.w.stepFor(0.6);
        EXPECT_EQ(panel.statusDO, StatusDO::SHOW);
        EXPECT_NEAR(p.corner().x, 0.0f, 1e-3f);
        EXPECT_NEAR(p.corner().y, 0.0f, 1e-3f);

        panel.PlayHideTransition();
        EXPECT_NEAR(p.corner().x, 0.0f, 1e-3f);  // the pivot changes, the panel stays in view
        p.scene.w.stepFor(0.6);
        EXPECT_EQ(panel.statusDO, StatusDO::HIDE);
        EXPECT_NEAR(p.corner().x, c.hidden.x, 1e-3f);
        EXPECT_NEAR(p.corner().y, c.hidden.y, 1e-3f);
        // The done event comes between the start and done actions in both directions, so its
        // listeners run before those of the done action.
        EXPECT_EQ(p.calls, (std::vector<std::string>{"show start", "done event", "show done",
                                                     "hide start", "done event", "hide done"}));
    }
}

TEST(DynamicObject, ASlideOfSpeedZeroEndsAtTheNextTweenUpdate) {
    SlidingPanel p(Transition::SLIDELEFT);
    p.ready();
    // Even with speed zero the call itself does not finish the slide: the status is TRANSITING
    // until the next frame, and the three callbacks still run in order.
    p.panel->PlayShowTransition(0.0f);
    EXPECT_EQ(p.panel->statusDO, StatusDO::TRANSITING);
    p.scene.w.step();
    EXPECT_EQ(p.panel->statusDO, StatusDO::SHOW);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"show start", "done event", "show done"}));
    EXPECT_NEAR(p.corner().x, 0.0f, 1e-3f);
}

TEST(DynamicObject, ASlideAskedForInTheFrameThePanelIsSwitchedOnStartsFromItsParkedPlace) {
    SlidingPanel p(Transition::SLIDEUP);
    // The first frame runs with the panel switched off. No frame passes between switching it on
    // and the slide request, yet the slide must start from the parked corner at -600.
    p.panelNode->setActive(false);
    p.ready();
    p.panelNode->setActive(true);
    p.panel->PlayShowTransition();
    EXPECT_EQ(p.panel->statusDO, StatusDO::TRANSITING);
    EXPECT_NEAR(p.corner().y, -600.0f, 1e-3f);
    p.scene.w.stepFor(0.6);
    EXPECT_EQ(p.panel->statusDO, StatusDO::SHOW);
    EXPECT_NEAR(p.corner().y, 0.0f, 1e-3f);
}

TEST(DynamicObject, RequestsOutsideTheirStateAreIgnored) {
    SlidingPanel p(Transition::SLIDEUP);
    p.ready();
    // The panel is already hidden, so this must neither start a slide nor add to `calls`.
    p.panel->PlayHideTransition();
    EXPECT_EQ(p.panel->statusDO, StatusDO::HIDE);
    p.panel->PlayShowTransition();
    p.scene.w.stepFor(0.2);
    // 0.2 s into the slide both requests are dropped, not queued: after 0.7 s in all the panel is
    // shown, and only one show sequence was recorded.
    p.panel->PlayHideTransition();
    p.panel->PlayShowTransition();
    p.scene.w.stepFor(0.5);
    EXPECT_EQ(p.panel->statusDO, StatusDO::SHOW);
    EXPECT_NEAR(p.corner().y, 0.0f, 1e-3f);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"show start", "done event", "show done"}));
}

TEST(DynamicObject, ATurnRelaysThePanelOutInEachState) {
    // Shown: it shows again at once at its new place, its show actions running.
    {
        SlidingPanel p(Transition::SLIDELEFT, true);
        p.ready();
        p.panel->PlayShowTransition();
        p.scene.w.stepFor(0.6);
        // Drops the callbacks of the first show, so the comparison below sees just those caused by
        // the turn.
        p.calls.clear();
        p.scene.w->screen().setSize(600, 800);
        p.scene.w.step();
        CheckForOrientation::OnResolutionChange.raise({600, 800});
        p.scene.w.step();
        EXPECT_EQ(p.panel->statusDO, StatusDO::SHOW);
        EXPECT_EQ(p.calls, (std::vector<std::string>{"show start", "done event", "show done"}));
        EXPECT_NEAR(p.corner().x, 0.0f, 1e-3f);
    }
    // Sliding: the re-layout waits for the end of the next hide slide.
    {
        SlidingPanel p(Transition::SLIDELEFT, true);
        p.ready();
        p.panel->PlayShowTransition();
        // One frame leaves the panel in the middle of its slide when the turn arrives.
        p.scene.w.step();
        CheckForOrientation::OnResolutionChange.raise({600, 800});
        EXPECT_TRUE(p.panel->updateRequested);
        p.scene.w.stepFor(0.6);
        // The end of the show slide does not use up the request; it stays pending until the hide
        // slide has ended.
        EXPECT_TRUE(p.panel->updateRequested);
        p.panel->PlayHideTransition();
        p.scene.w.stepFor(0.6);
        EXPECT_FALSE(p.panel->updateRequested);
        EXPECT_EQ(p.panel->statusDO, StatusDO::HIDE);
    }
    // Hidden: only the parked place is recomputed.
    {
        SlidingPanel p(Transition::SLIDEDOWN, true);
        p.ready();
        p.scene.w->screen().setSize(600, 800);
        p.scene.w.step();
        CheckForOrientation::OnResolutionChange.raise({600, 800});
        EXPECT_EQ(p.panel->statusDO, StatusDO::HIDE);
        // A hidden panel takes the new size without running any show or hide action.
        EXPECT_TRUE(p.calls.empty());
    }
}

TEST(DynamicObject, ADestroyedPanelHearsNoMoreTurnsNorSlideEnds) {
    SlidingPanel p(Transition::SLIDERIGHT, true);
    p.ready();
    p.panel->PlayShowTransition();
    p.scene.w.step();
    // Destroyed in mid-slide. From here on the test reads only `calls`, not the panel, and the 1.0
    // s below is longer than the slide would have needed.
    p.scene.w->destroy(*p.panelNode);
    p.scene.w.step();
    CheckForOrientation::OnResolutionChange.raise({600, 800});
    p.scene.w.stepFor(1.0);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"show start"}));
}

}  // namespace
}  // namespace korvel::testing
