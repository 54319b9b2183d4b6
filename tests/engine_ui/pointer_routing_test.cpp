/*
 * Feeds touches and mouse input into a small world, steps it, and checks which UI elements react
 * and in what order. Input is queued first and acted on by the next step, so a press and its
 * release go into separate steps. Click actions and the Journal component append to one list of
 * strings, which the tests then compare. Both keep a reference to that list, so each test declares
 * it before the scene and it outlives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/pointer_handlers.h"
#include "engine_ui/ui_scene.h"

namespace korvel {
namespace {

using testing::OverlayScene;
using testing::pixels;
using testing::RectLayout;

// Records the pointer events its node receives.
class Journal : public Behaviour,
                public PointerDownHandler,
                public PointerUpHandler,
                public PointerClickHandler,
                public BeginDragHandler,
                public DragHandler,
                public EndDragHandler {
  public:
    explicit Journal(std::vector<std::string>& out) : out_(out) {}
    void onPointerDown(PointerEventData&) override { note("down"); }
    void onPointerUp(PointerEventData&) override { note("up"); }
    void onPointerClick(PointerEventData&) override { note("click"); }
    void onBeginDrag(PointerEventData&) override { note("begin"); }
    // Only the horizontal part of the movement is noted, cut to a whole number, so a purely
    // vertical drag reads "drag 0".
    void onDrag(PointerEventData& d) override {
        note("drag " + std::to_string(static_cast<int>(d.delta.x)));
    }
    void onEndDrag(PointerEventData&) override { note("end"); }

  private:
    // The node's name comes first, so entries from several elements can share one list and still
    // be told apart.
    void note(const std::string& what) { out_.push_back(node().name() + " " + what); }
    std::vector<std::string>& out_;
};

// An overlay scene with an EventSystem already running, which turns the queued input into clicks
// and drags on the elements.
struct RoutingScene : OverlayScene {
    RoutingScene() { w->createNode("EventSystem").addComponent<EventSystem>(); }

    // The Image is what the pointer hits; the Button on the same node supplies the reaction. The
    // click action holds the list by reference but copies the name, since the caller's string may
    // be a temporary that is gone by the time of the click.
    Button& button(const std::string& name, const RectLayout& layout, std::vector<std::string>& out,
                   Node* parent = nullptr) {
        Node& n = add(name, layout, parent);
        n.addComponent<Image>();
        auto& b = n.addComponent<Button>();
        b.onClick.add([&out, name] { out.push_back(name + " clicked"); });
        return b;
    }
    // Press and release at the same point, with a step after each so that the system sees the
    // finger down before it sees it lifted.
    void tap(Vector2 at) {
        w->input().touchDown(1, at);
        w.step();
        w->input().touchUp(1, at);
        w.step();
    }
};

// The squares cover 100..300 and 150..350 on both axes. So (200, 200) lies in both, (120, 120)
// only in the first, and (500, 500) in neither. The button added later is the one on top.
TEST(PointerRouting, ATapClicksOnlyTheTopmostElement) {
    std::vector<std::string> out;
    RoutingScene s;
    s.button("below", pixels(100, 100, 200, 200), out);
    s.button("above", pixels(150, 150, 200, 200), out);
    s.tap({200, 200});
    EXPECT_EQ(out, std::vector<std::string>{"above clicked"});
    out.clear();
    s.tap({120, 120});
    EXPECT_EQ(out, std::vector<std::string>{"below clicked"});
    out.clear();
    s.tap({500, 500});
    EXPECT_TRUE(out.empty());
}

TEST(PointerRouting, WhatTheTopmostElementLetsThrough) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Node& above);
        // Null means that no button is clicked at all, neither the upper nor the lower one.
        const char* clicked;
    };
    // Two outcomes are kept apart here. An element that takes no rays, or has no visible area,
    // lets the tap reach the button below. One that is merely not interactable still catches the
    // tap, so nothing is clicked. The last case changes nothing and shows that the upper button
    // wins by default.
    const Case cases[] = {
        {"not a raycast target", [](Node& a) { a.getComponent<Image>()->raycastTarget = false; },
         "below clicked"},
        {"group lets rays through",
         [](Node& a) { a.addComponent<CanvasGroup>().blocksRaycasts = false; }, "below clicked"},
        {"inactive", [](Node& a) { a.setActive(false); }, "below clicked"},
        {"graphic disabled", [](Node& a) { a.getComponent<Image>()->setEnabled(false); },
         "below clicked"},
        {"zero size",
         [](Node& a) {
             a.getComponent<RectTransform>()->setSizeDelta({0, 0});
         },
         "below clicked"},
        {"not interactable: blocks but does nothing",
         [](Node& a) { a.getComponent<Button>()->interactable = false; }, nullptr},
        {"group not interactable",
         [](Node& a) { a.addComponent<CanvasGroup>().interactable = false; }, nullptr},
        {"scaled to nothing",
         [](Node& a) {
             // A zero scale has no inverse, so a screen point cannot be carried back into the
             // element's own space. That has to count as a miss.
             a.transform().setLocalScale({0, 0, 0});
         },
         "below clicked"},
        {"seen edge-on",
         [](Node& a) {
             // A quarter turn about the y axis leaves the rectangle with no width on the screen.
             a.transform().setLocalEulerAngles({0, 90, 0});
         },
         "below clicked"},
        {"nothing changed", [](Node&) {}, "above clicked"},
    };
    // Each case gets a fresh scene, because the changes to the upper button are not undone.
    for (const Case& c : cases) {
        std::vector<std::string> out;
        RoutingScene s;
        s.button("below", pixels(100, 100, 200, 200), out);
        Button& above = s.button("above", pixels(100, 100, 200, 200), out);
        c.change(above.node());
        s.tap({150, 150});
        const std::vector<std::string> expected =
            c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{};
        EXPECT_EQ(out, expected) << c.name;
    }
}

// The button reaches from 50 to 250, but its parent's mask ends at 100. The tap at 150 is on the
// button yet clipped away; the one at 75 is inside both.
TEST(PointerRouting, MasksClipWhatIsBelowThem) {
    std::vector<std::string> out;
    RoutingScene s;
    Node& viewport = s.add("viewport", pixels(0, 0, 100, 100));
    viewport.addComponent<Mask>();
    s.button("inside", pixels(50, 50, 200, 200), out, &viewport);
    s.tap({150, 150});
    EXPECT_TRUE(out.empty()) << "outside the mask";
    s.tap({75, 75});
    EXPECT_EQ(out, std::vector<std::string>{"inside clicked"});
}

// Three canvases cover the tapped pixels. Among overlays the higher sorting order wins, 5 over 1,
// although the second canvas was created later. The world-space canvas loses to both despite its
// order of 100, since overlays come before it. Disabling the winner each time brings out the next
// one.
TEST(PointerRouting, HigherSortingOrderAndOverlayWinOverTreeOrder) {
    std::vector<std::string> out;
    RoutingScene s;
    s.canvas->sortingOrder = 5;
    s.button("first canvas", pixels(0, 0, 400, 400), out);

    Node& second = s.w->createNode("second");
    second.addComponent<RectTransform>();
    second.addComponent<Canvas>().sortingOrder = 1;
    s.button("second canvas", pixels(0, 0, 400, 400), out, &second);

    // A world-space canvas right in front of a camera looking at it, over the same pixels.
    Node& cameraNode = s.w->createNode("camera");
    cameraNode.tag = "MainCamera";
    cameraNode.addComponent<Camera>();
    Node& world = s.w->createNode("world");
    world.transform().setPosition({0, 0, 5});
    auto& worldRect = world.addComponent<RectTransform>();
    worldRect.setSizeDelta({100, 100});
    auto& worldCanvas = world.addComponent<Canvas>();
    worldCanvas.renderMode = CanvasRenderMode::WorldSpace;
    worldCanvas.sortingOrder = 100;
    s.button("world canvas", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}}, out, &world);

    s.tap({200, 200});
    EXPECT_EQ(out, std::vector<std::string>{"first canvas clicked"});
    out.clear();
    s.canvas->setEnabled(false);
    s.tap({200, 200});
    EXPECT_EQ(out, std::vector<std::string>{"second canvas clicked"});
    out.clear();
    second.getComponent<Canvas>()->setEnabled(false);
    // This is the centre of the 800 x 600 screen, on the camera's axis, so the ray meets the
    // middle of the world canvas whatever the field of view.
    s.tap({400, 300});
    EXPECT_EQ(out, std::vector<std::string>{"world canvas clicked"});
}

// The delta counts from the previous position, not from the press: 130 - 105 = 25, then 150 - 130
// = 20. The step that crosses the threshold reports both the begin and the first drag. On release
// the up comes before the end, and no click follows.
TEST(PointerRouting, PressMovesAndReleaseArriveInOrderAndADragCancelsTheClick) {
    std::vector<std::string> out;
    RoutingScene s;
    Node& panel = s.add("panel", pixels(0, 0, 400, 400));
    panel.addComponent<Image>();
    panel.addComponent<Journal>(out);

    s.w->input().touchDown(1, {100, 100});
    s.w.step();
    s.w->input().touchMove(1, {105, 100});
    s.w.step();
    EXPECT_EQ(out, (std::vector<std::string>{"panel down"})) << "within the drag threshold";
    s.w->input().touchMove(1, {130, 100});
    s.w.step();
    s.w->input().touchMove(1, {150, 100});
    s.w.step();
    s.w->input().touchUp(1, {150, 100});
    s.w.step();
    EXPECT_EQ(out, (std::vector<std::string>{"panel down", "panel begin", "panel drag 25",
                                             "panel drag 20", "panel up", "panel end"}));
}

// The button takes the press, so the list gets no down or up, only the drag that the button itself
// does not handle. The finger is released over the button again, yet there is no click, because a
// drag has begun.
TEST(PointerRouting, ADragStartedOnAButtonGoesToTheDraggableParent) {
    std::vector<std::string> out;
    RoutingScene s;
    Node& list = s.add("list", pixels(0, 0, 400, 400));
    list.addComponent<Image>();
    list.addComponent<Journal>(out);
    s.button("item", pixels(10, 10, 100, 50), out, &list);

    s.w->input().touchDown(1, {20, 20});
    s.w.step();
    s.w->input().touchMove(1, {20, 80});
    s.w.step();
    s.w->input().touchUp(1, {20, 30});
    s.w.step();
    EXPECT_EQ(out, (std::vector<std::string>{"list begin", "list drag 0", "list end"}));
}

// The finger goes down on one button and is lifted on the other. A click needs both on the same
// element, so neither button reacts.
TEST(PointerRouting, ReleaseAwayFromThePressedElementDoesNotClick) {
    std::vector<std::string> out;
    RoutingScene s;
    s.button("a", pixels(0, 0, 100, 100), out);
    s.button("b", pixels(300, 0, 100, 100), out);
    s.w->input().touchDown(1, {50, 50});
    s.w.step();
    s.w->input().touchUp(1, {350, 50});
    s.w.step();
    EXPECT_TRUE(out.empty());
}

// Both presses arrive in one step, and the clicks then follow the order of the releases: finger 2
// is lifted first, so the right button comes first.
TEST(PointerRouting, EachFingerIsRoutedOnItsOwn) {
    std::vector<std::string> out;
    RoutingScene s;
    s.button("left", pixels(0, 0, 100, 100), out);
    s.button("right", pixels(300, 0, 100, 100), out);
    s.w->input().touchDown(1, {50, 50});
    s.w->input().touchDown(2, {350, 50});
    s.w.step();
    s.w->input().touchUp(2, {350, 50});
    s.w.step();
    s.w->input().touchUp(1, {50, 50});
    s.w.step();
    EXPECT_EQ(out, (std::vector<std::string>{"right clicked", "left clicked"}));
}

// The position is set before the button goes down, so the press lands on the element. As with a
// finger, press and release each get their own step.
TEST(PointerRouting, TheMouseClicksLikeAFinger) {
    std::vector<std::string> out;
    RoutingScene s;
    s.button("button", pixels(0, 0, 100, 100), out);
    s.w->input().setMousePosition({40, 40});
    s.w->input().setMouseButton(0, true);
    s.w.step();
    s.w->input().setMouseButton(0, false);
    s.w.step();
    EXPECT_EQ(out, std::vector<std::string>{"button clicked"});
}

TEST(PointerRouting, InputTellsWhetherAPointerIsOverTheUI) {
    std::vector<std::string> out;
    RoutingScene s;
    s.button("button", pixels(0, 0, 100, 100), out);
    s.w->input().touchDown(1, {50, 50});
    s.w->input().touchDown(2, {500, 500});
    s.w.step();
    // The finger ids are read back from the touch list rather than taken to be the numbers passed
    // to touchDown.
    const auto& touches = s.w->input().touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_TRUE(s.w->input().isPointerOverUI(touches[0].fingerId));
    EXPECT_FALSE(s.w->input().isPointerOverUI(touches[1].fingerId));
    EXPECT_FALSE(s.w->input().isPointerOverUI(42)) << "no such finger";
    // No step follows the move, so the answer has to come from the mouse's current position and
    // not from the last step's result.
    s.w->input().setMousePosition({10, 10});
    EXPECT_TRUE(s.w->input().isPointerOverUI(Input::kMousePointerId));

    EventSystem::current(s.w.world())->node().setActive(false);
    EXPECT_FALSE(s.w->input().isPointerOverUI(touches[0].fingerId)) << "no system, no UI";
}

// The copied panel is moved 400 to the right, so its button spans x 450..550 and the original's
// 50..150. The tap at 450 can only reach the copy, and the entry it adds shows that the click
// action was copied along with the layout.
TEST(PointerRouting, ACopiedTreeKeepsItsLayoutAndItsClickActions) {
    std::vector<std::string> out;
    RoutingScene s;
    Node& panel = s.add("panel", pixels(0, 0, 200, 200));
    s.button("ok", pixels(50, 50, 100, 100), out, &panel);
    Node& copy = s.w->instantiate(panel, s.canvasNode);
    copy.getComponent<RectTransform>()->setAnchoredPosition({400, 0});
    s.tap({450, 60});
    EXPECT_EQ(out, std::vector<std::string>{"ok clicked"});
    EXPECT_EQ(copy.find("ok")->getComponent<RectTransform>()->worldCorners()[0],
              Vector3(450, 50, 0));
}

TEST(PointerRouting, ASecondEventSystemWaitsForTheFirstToGo) {
    std::vector<std::string> out;
    RoutingScene s;
    EventSystem& first = *EventSystem::current(s.w.world());
    s.w->createNode("another").addComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(s.w.world()), &first);
    EXPECT_TRUE(s.w.log().contains(log::Level::Warning, "stays idle"));
    s.button("button", pixels(0, 0, 100, 100), out);
    s.tap({50, 50});
    EXPECT_EQ(out, std::vector<std::string>{"button clicked"}) << "clicked once";

    // The waiting one takes over when the first goes, as when a scene brings its own.
    s.w->destroy(first.node());
    // The step lets the destruction take effect and the waiting system take over before the checks
    // below.
    s.w.step();
    ASSERT_NE(EventSystem::current(s.w.world()), nullptr);
    s.tap({50, 50});
    // One more entry than before: the new system clicks once per tap, just as the first one did.
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace korvel
