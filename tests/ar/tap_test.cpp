/*
 * Sends touches through the input system and checks which object in the scene reacts. The fixture
 * places two image widgets on a tracked marker, and screen points are found by projecting collider
 * centres through the main camera, so a tap takes the same route as a real finger. A tap counts
 * when it starts and ends on the same widget, with no UI element in front and no second finger
 * down. Recording widgets count their taps, and the last test does the same for a
 * ClickActionLauncher through its event.
 */
#include <gtest/gtest.h>

#include "ar/ar_test_scene.h"
#include "content/marker_manager.h"
#include "engine/physics/box_collider.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "widgets/click_action_launcher.h"
#include "widgets/content_widgets.h"
#include "widgets/image_fullscreen_player.h"

namespace korvel::testing {
namespace {

// Two image widgets side by side on a landscape marker, seen from the default camera pose.
class Taps : public ::testing::Test {
  protected:
    Taps() {
        MarkerManager& mng = MarkerManager::GetInstance();
        // MarkerManager is a singleton, so its marker is replaced by a blank one to drop layers
        // left by an earlier test.
        mng.marker = MarkerData{};
        mng.marker.width = 2;
        mng.marker.height = 1;
        for (const char* id : {"left", "right"}) {
            MarkerLayer l;
            l.type = "Image";
            l.bddId = id;
            // The positions differ by 0.5 and each widget is 0.4 wide, which leaves a gap of 0.1,
            // so a tap on one centre cannot hit the other.
            l.posX = std::string(id) == "left" ? 0.0f : 0.5f;
            l.width = 0.4f;
            l.height = 0.8f;
            l.posY = 0.1f;
            l.image = "http://127.0.0.1:1/a.png";
            mng.marker.layers.push_back(l);
        }
        // Content is placed first, then the marker is tracked and found, and a few frames follow
        // so that widgets and colliders are settled before a test asks for screen points.
        scene.manager->placeContent(mng, "t-1", false);
        scene.ar.startTracking("t-1");
        scene.ar.found();
        scene.w.step(3);
    }
    int taps(const std::string& id) {
        for (KorvelWidget* w : scene.widgets())
            if (w->bddid == id)
                return dynamic_cast<Recording<ImageContent>&>(*w).taps;
        // An unknown id is recorded as a failure without stopping the test, and -1 cannot be
        // mistaken for a real count.
        ADD_FAILURE() << id;
        return -1;
    }
    KorvelWidget& widget(const std::string& id) {
        for (KorvelWidget* w : scene.widgets())
            if (w->bddid == id)
                return *w;
        // A reference has to be returned, so a missing widget ends the test by exception, which
        // GoogleTest reports as a failure.
        throw std::runtime_error(id);
    }
    Vector2 screenPointOf(const std::string& id) {
        const Vector3 centre = widget(id).elementCollider->bounds().center;
        const Vector3 p = Camera::main(scene.w.world())->worldToScreenPoint(centre);
        return {p.x, p.y};
    }
    // Finger down for one frame, then up.
    void tap(Vector2 down, Vector2 up) {
        // The press gets a frame of its own so that it is handled before the release. Move and
        // release share the next frame, and different points for down and up make the touch a
        // drag.
        scene.w->input().touchDown(1, down);
        scene.w.step();
        scene.w->input().touchMove(1, up);
        scene.w->input().touchUp(1, up);
        scene.w.step(3);
        // A tapped picture opened in the viewer; closing it brings the widgets back.
        scene.manager->HideImageFullscreen();
    }

    ArTestScene scene;
};

TEST_F(Taps, TapOnAWidgetTriggersExactlyThatWidget) {
    tap(screenPointOf("left"), screenPointOf("left"));
    EXPECT_EQ(taps("left"), 1);
    EXPECT_EQ(taps("right"), 0);
    tap(screenPointOf("right"), screenPointOf("right"));
    EXPECT_EQ(taps("left"), 1);
    EXPECT_EQ(taps("right"), 1);
}

TEST_F(Taps, TapsThatDoNotStartAndEndOnTheSameWidgetDoNothing) {
    const Vector2 empty{5, 5};
    // The three rejected gestures are empty to empty, widget to another widget, and widget to
    // empty.
    tap(empty, empty);
    tap(screenPointOf("left"), screenPointOf("right"));
    tap(screenPointOf("left"), empty);
    EXPECT_EQ(taps("left"), 0);
    EXPECT_EQ(taps("right"), 0);
    // The pending tap was rejected, so the next one goes through.
    tap(screenPointOf("right"), screenPointOf("right"));
    EXPECT_EQ(taps("right"), 1);
}

TEST_F(Taps, UiElementInFrontTakesThePress) {
    Node& canvasNode = scene.w->createNode("Canvas");
    canvasNode.addComponent<RectTransform>();
    canvasNode.addComponent<Canvas>();
    scene.w->createNode("EventSystem").addComponent<EventSystem>();
    Node& panel = canvasNode.createChild("panel");
    auto& rect = panel.addComponent<RectTransform>();
    // Anchors from corner to corner with a zero size delta stretch the panel over the whole
    // canvas, so it covers the widget wherever that is on screen.
    rect.setAnchors({0, 0}, {1, 1});
    rect.setSizeDelta({0, 0});
    panel.addComponent<Image>();
    scene.w.step();
    tap(screenPointOf("left"), screenPointOf("left"));
    EXPECT_EQ(taps("left"), 0);
    // Hiding the panel and repeating the same tap proves that the panel, and not a wrong screen
    // point, blocked the first one.
    panel.setActive(false);
    scene.w.step();
    tap(screenPointOf("left"), screenPointOf("left"));
    EXPECT_EQ(taps("left"), 1);
}

TEST_F(Taps, SecondFingerRejectsThePendingTapAndBlocksClicks) {
    const Vector2 p = screenPointOf("left");
    scene.w->input().touchDown(1, p);
    scene.w.step();
    // While one finger is down, only the pressed widget may be clicked. The second finger takes
    // that permission away again.
    EXPECT_TRUE(widget("left").canClick);
    EXPECT_FALSE(widget("right").canClick);
    scene.w->input().touchDown(2, {10, 10});
    scene.w.step();
    EXPECT_FALSE(widget("left").canClick);
    // The second finger lifts first and the first one then lifts right where it went down. That
    // would be a valid tap on its own, so a count of 0 shows the rejection lasts until release.
    scene.w->input().touchUp(2, {10, 10});
    scene.w->input().touchUp(1, p);
    scene.w.step(3);
    EXPECT_EQ(taps("left"), 0);
}

TEST_F(Taps, ClickActionLauncherFiresItsBoundActionsOnATap) {
    Node& node = scene.w->createNode("launcher");
    node.transform().setPosition({0, 0, -12});
    node.transform().setLocalScale({4, 1, 4});
    auto& collider = node.addComponent<BoxCollider>();
    auto& launcher = node.addComponent<ClickActionLauncher>();
    // The launcher is built by hand here, so it must be given the collider on which it should
    // accept taps.
    launcher.elementCollider = collider;
    int fired = 0;
    launcher.onLaunchActionEvent().add([&] { ++fired; });
    scene.w.step();
    // The point is taken after a step, so the collider's bounds already reflect the node's
    // position and scale.
    const Vector3 p = Camera::main(scene.w.world())->worldToScreenPoint(collider.bounds().center);
    tap({p.x, p.y}, {p.x, p.y});
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(taps("left"), 0);
}

}  // namespace
}  // namespace korvel::testing
