/*
 * Checks the states of a MenuBurger as it opens, closes and changes between a portrait and a
 * landscape layout. Burger builds both layouts and passes the end of each body slide back to the
 * menu, which moves it from OPENING to OPENED or from CLOSING to CLOSED. Tests call start() first,
 * trigger a change, check the status at once, and check again when world time has moved on. With a
 * video, the end of the clip decides instead of the slide.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animation/animator_controller.h"
#include "engine/core/world.h"
#include "engine_ui/ui_scene.h"
#include "platform/media_test/test_media_backend.h"
#include "ui/menu_burger.h"

namespace korvel::testing {
namespace {

using Status = MenuBurgerStatus;

RectLayout edge(Vector2 at) {
    return {at, at, {0.5f, 0.5f}, {0, 0}, {10, 10}};
}

// A burger menu with a portrait and a landscape layout on an 800 x 600 (landscape) screen; each
// body slides in from the left and reports its ends to the menu, as the screens bind them.
struct Burger {
    OverlayScene scene;
    // Declared after `scene`, because its initializer needs the world's main-thread queue.
    TestMediaBackend media{scene.w->mainThreadQueue()};
    MenuBurger* menu = nullptr;

    // The clips are registered in every case, but the player is created only with `withVideo`;
    // otherwise `videoTransition` stays unset and the slides alone time the moves.
    explicit Burger(bool withVideo = false) {
        scene.w->setService<MediaBackend>(&media);
        media.addVideo("open.mp4", TestVideo{});
        media.addVideo("close.mp4", TestVideo{});
        Node& left = scene.add("anchorLeft", edge({0, 0.5f}));
        Node& right = scene.add("anchorRight", edge({1, 0.5f}));
        World::BuildScope build(scene.w.world(), *scene.canvasNode);
        Node& menuNode = scene.w->createNode("menu", scene.canvasNode);
        menu = &menuNode.addComponent<MenuBurger>();
        // The order fixes the indices in `modes`: portrait is 0 and landscape is 1, as kPortrait
        // and kLandscape expect.
        for (ScreenOrientation o :
             {ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft}) {
            const std::string suffix = o == ScreenOrientation::Portrait ? "Portrait" : "Landscape";
            OrientedMode mode;
            mode.orientation = o;
            Node& button = scene.add("ToggleMenu" + suffix, pixels(10, 10, 40, 40));
            mode.toggleMenuButtonStyle = button.addComponent<Button>();
            Node& icon = scene.w->createNode("icon" + suffix, &button);
            Animator& animator = icon.addComponent<Animator>();
            animator.controller = std::make_shared<AnimatorController>();
            // A single state without transitions is enough, since the tests only read back the
            // bools the menu sets.
            animator.controller->addState("Idle")
                .addBool("Opened")
                .addBool("Opening")
                .addBool("Closed")
                .addBool("Closing");
            mode.iconMenu = animator;
            Node& bodyNode =
                scene.add("menuBody" + suffix, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
            DynamicObject& body = bodyNode.addComponent<DynamicObject>();
            body.showTransition = DynamicObject::Transition::SLIDERIGHT;
            // Must stay below the 0.4 s that settle() steps, or the checks after it would meet a
            // body still sliding.
            body.transitionSpeed = 0.25f;
            body.anchorLeft = rectOf(left);
            body.anchorRight = rectOf(right);
            // The callbacks reach the menu through `this`, so a Burger must not be moved once it
            // is built.
            body.onShowTransitionDoneAction.add(*menu, [this] { menu->SetOpenedStatus(); });
            body.onHideTransitionDoneAction.add(*menu, [this] { menu->SetClosedStatus(); });
            mode.menuBody = body;
            menu->modes.push_back(mode);
        }
        if (withVideo) {
            Node& video = scene.w->createNode("menuVideo", scene.canvasNode);
            menu->videoTransition = video.addComponent<VideoPlayer>();
            menu->videoOpenTransition = "open.mp4";
            menu->videoCloseTransition = "close.mp4";
        }
    }
    // The flags are set before awake() so that they are in place when it runs; the step then gives
    // the scene its first frame.
    void start(bool enableOnStart = true, bool isOpenAtStart = false) {
        menu->enableOnStart = enableOnStart;
        menu->isOpenAtStart = isOpenAtStart;
        menu->awake();
        scene.w.step();
    }
    const OrientedMode& layout(int index) { return menu->modes[static_cast<std::size_t>(index)]; }
    bool icon(int index, const char* parameter) {
        return layout(index).iconMenu->getBool(parameter);
    }
    // The new screen size gets a frame of its own before the menu hears of the turn, and two more
    // frames follow for the swap.
    void turn(int width, int height, DeviceOrientation o) {
        scene.w->screen().setSize(width, height);
        scene.w.step();
        menu->UpdateOrientation(o);
        scene.w.step(2);
    }
    void settle() { scene.w.stepFor(0.4); }
};

constexpr int kPortrait = 0;
constexpr int kLandscape = 1;

TEST(MenuBurger, OpensAndClosesThroughItsStatesWithTheButtonLockedWhileMoving) {
    Burger b;
    b.start();
    // The 800 x 600 screen selects the landscape layout, and only that layout's body is active.
    EXPECT_EQ(b.menu->currentMode, kLandscape);
    EXPECT_TRUE(b.layout(kLandscape).menuBody->node().activeSelf());
    EXPECT_FALSE(b.layout(kPortrait).menuBody->node().activeSelf());
    EXPECT_EQ(b.menu->status, Status::CLOSED);

    struct Step {
        void (MenuBurger::*call)();
        Status during;
        Status after;
        bool iconOpened;
        bool iconClosed;
    };
    // The rows depend on their order, since each starts from the status the previous one left.
    // CloseMenu on a closed menu and OpenMenu on an open one change nothing, so their `during` and
    // `after` are equal; the two toggles open and then close it.
    const Step steps[] = {
        {&MenuBurger::CloseMenu, Status::CLOSED, Status::CLOSED, false, true},
        {&MenuBurger::ToggleMenu, Status::OPENING, Status::OPENED, true, false},
        {&MenuBurger::OpenMenu, Status::OPENED, Status::OPENED, true, false},
        {&MenuBurger::ToggleMenu, Status::CLOSING, Status::CLOSED, false, true},
    };
    for (const Step& s : steps) {
        (b.menu->*s.call)();
        EXPECT_EQ(b.menu->status, s.during);
        const bool moving = s.during == Status::OPENING || s.during == Status::CLOSING;
        // Checked before any frame runs, so the button has to be locked by the call itself and is
        // free again after settle().
        EXPECT_EQ(b.layout(kLandscape).toggleMenuButtonStyle->interactable, !moving);
        if (moving) {
            b.menu->ToggleMenu();  // a toggle while moving changes nothing
            EXPECT_EQ(b.menu->status, s.during);
        }
        b.settle();
        EXPECT_EQ(b.menu->status, s.after);
        EXPECT_TRUE(b.layout(kLandscape).toggleMenuButtonStyle->interactable);
        EXPECT_EQ(b.icon(kLandscape, "Opened"), s.iconOpened);
        EXPECT_EQ(b.icon(kLandscape, "Closed"), s.iconClosed);
    }
}

TEST(MenuBurger, ATurnKeepsTheMenuOpenOrClosedInTheOtherLayout) {
    // Open: it stays open, the new body shown at once.
    {
        Burger b;
        b.start(true, true);
        // A menu open at the start still needs this time to reach OPENED; the assertion below ends
        // the test if it does not, as the rest relies on it.
        b.settle();
        ASSERT_EQ(b.menu->status, Status::OPENED);
        b.turn(600, 800, DeviceOrientation::Portrait);
        EXPECT_EQ(b.menu->currentMode, kPortrait);
        EXPECT_EQ(b.menu->status, Status::OPENED);
        EXPECT_TRUE(b.icon(kPortrait, "Opened"));
        EXPECT_FALSE(b.layout(kLandscape).menuBody->node().activeInHierarchy());
        // turn() runs just three frames, so the new body has to be shown without a full slide of
        // its own.
        EXPECT_EQ(b.layout(kPortrait).menuBody->statusDO, DynamicObject::StatusDO::SHOW);
        // Matches the log text literally, so a change to that message must be made here too.
        EXPECT_TRUE(b.scene.w.log().contains("Portrait Portrait/n****"));
    }
    // Open, and the layout does not change: still open.
    {
        Burger b;
        b.start(true, true);
        b.settle();
        // The layout was registered as LandscapeLeft, but LandscapeRight must select it as well,
        // leaving mode, status and body as they were.
        b.turn(800, 600, DeviceOrientation::LandscapeRight);
        EXPECT_EQ(b.menu->currentMode, kLandscape);
        EXPECT_EQ(b.menu->status, Status::OPENED);
        EXPECT_EQ(b.layout(kLandscape).menuBody->statusDO, DynamicObject::StatusDO::SHOW);
    }
    // Closed: it stays closed, the new body parked out of view.
    {
        Burger b;
        b.start();
        b.turn(600, 800, DeviceOrientation::Portrait);
        EXPECT_EQ(b.menu->status, Status::CLOSED);
        EXPECT_TRUE(b.icon(kPortrait, "Closed"));
        // The portrait body was inactive until now, so its parked state has to come from the swap.
        EXPECT_EQ(b.layout(kPortrait).menuBody->statusDO, DynamicObject::StatusDO::HIDE);
    }
}

TEST(MenuBurger, ATurnWhileMovingOrLyingFlatWaitsForTheNextEnd) {
    Burger b;
    b.start();
    b.menu->OpenMenu();
    // One frame into the opening, so the turn below meets a moving menu and can only be noted in
    // `updateDisplay`.
    b.scene.w.step();
    b.scene.w->screen().setSize(600, 800);
    b.menu->UpdateOrientation(DeviceOrientation::Portrait);
    EXPECT_TRUE(b.menu->updateDisplay);
    EXPECT_EQ(b.menu->currentMode, kLandscape);
    b.settle();  // the opening ends: SetOpenedStatus runs the pending swap
    EXPECT_EQ(b.menu->currentMode, kPortrait);
    EXPECT_FALSE(b.menu->updateDisplay);
    EXPECT_EQ(b.menu->status, Status::OPENED);

    // The menu is at rest here, yet lying flat names neither layout: the update stays pending and
    // the portrait layout stays in use.
    b.menu->UpdateOrientation(DeviceOrientation::FaceUp);
    b.scene.w.step();
    EXPECT_TRUE(b.menu->updateDisplay);
    EXPECT_EQ(b.menu->currentMode, kPortrait);
}

TEST(MenuBurger, WithAVideoTheClipsEndTheMovesAndTheBodyHidesAtOnceWhenClosing) {
    Burger b(true);
    b.start();
    EXPECT_FALSE(b.menu->videoTransition->playOnAwake);
    b.menu->OpenMenu();
    EXPECT_EQ(b.menu->videoTransition->url, "open.mp4");
    // By now the 0.25 s slide of the body is over, but the status must remain OPENING because the
    // clip is still playing.
    b.scene.w.stepFor(0.5);
    EXPECT_EQ(b.menu->status, Status::OPENING);
    b.scene.w.stepFor(1.0);  // the one-second clip ends
    EXPECT_EQ(b.menu->status, Status::OPENED);
    EXPECT_TRUE(b.layout(kLandscape).menuBody->node().activeSelf());

    b.menu->CloseMenu();
    // Unlike a close without video, the body is switched off in the call itself, while the status
    // reaches CLOSED only after the closing clip.
    EXPECT_FALSE(b.layout(kLandscape).menuBody->node().activeSelf());
    EXPECT_EQ(b.menu->videoTransition->url, "close.mp4");
    b.scene.w.stepFor(1.5);
    EXPECT_EQ(b.menu->status, Status::CLOSED);
    // One prepare for each clip: opening and closing must not load a video twice.
    EXPECT_EQ(b.media.prepareCount(), 2);
}

}  // namespace
}  // namespace korvel::testing
