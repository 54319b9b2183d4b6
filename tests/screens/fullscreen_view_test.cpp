/*
 * Drives the fullscreen 3D view of a complete AR screen and checks which nodes are active, where
 * the model ends up and which events fire. The fixture registers its services, builds the screen
 * on them and runs one frame; the tests then hand models to ShowFullscreenObject and invoke the
 * screen's own buttons or feed it touches. Face3DManager is a singleton and the ContentManager2
 * events are static, so both reach beyond a single fixture: the constructor asks the manager to
 * close everything, and held subscriptions count closings and fitting requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ar/content_manager2.h"
#include "ar/resize_bounding_box.h"
#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "interaction/finger_rotate.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/mode_ra_auto.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"
#include "widgets/content_widgets.h"
#include "widgets/face3d_manager.h"

namespace korvel::testing {
namespace {

// The AR screen as the app builds it, with models opened in its fullscreen 3D view the way a 3D
// widget asks for it.
class FullscreenView : public ::testing::Test {
  protected:
    // Services are set before buildModeRaAuto so that code running while the screen is built can
    // already find them. The two counters are subscribed before the first frame, so nothing raised
    // in that frame is missed.
    FullscreenView() : http(w->mainThreadQueue(), codec), content{server.baseUrl()} {
        w->setService<ArPlatform>(&ar);
        w->setService<HttpClient>(&http);
        w->setService<ContentServer>(&content);
        w->setService<Device>(&device);
        folders.persistentDataPath = data.path();
        w->setService<AppFolders>(&folders);
        w->screen().setSize(540, 960);
        screen = buildModeRaAuto(w.world(), "demo");
        widget = &w->createNode("objectWidget");
        closed = ContentManager2::close3DFullscreen.subscribe([this] { ++closings; });
        // Only counts the request and never calls the callback it is given. The fitting itself is
        // left to the other listener, the one on the screen's "ResizeBoundingBox" node.
        fittings = ContentManager2::updateFullscreenWithBoundingBoxRequest.subscribe(
            [this](Node*, Node*, Node*, const std::function<void()>&) { ++fitRequests; });
        w.step();
        // The singleton outlives the fixture, so anything an earlier test left showing is closed
        // before this test reads its flags.
        Face3DManager::GetInstance().closeAll();
    }

    // An unparented, hidden copy of a loaded model: a box of `size` away from its root.
    Node& model(const std::string& name, Vector3 size, bool animated = false) {
        Node& root = w->createNode(name);
        Node& mesh = w->createNode("mesh", &root);
        // The offset keeps the box's centre away from the root's origin. A fitting that placed the
        // root instead of the rendered bounds would leave the model visibly off centre and fail
        // the position checks.
        mesh.transform().setLocalPosition({1, 2, 3});
        mesh.transform().setLocalScale(size);
        mesh.addComponent<MeshFilter>(Mesh::createCube());
        mesh.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Color"));
        if (animated) {
            auto clip = std::make_shared<AnimationClip>();
            clip->name = "Spin";
            clip->length = 2;
            // A looping clip is still playing however many frames a test runs, so a clip that
            // stands still can only have been paused.
            clip->wrapMode = AnimationWrapMode::Loop;
            auto& animation = mesh.addComponent<Animation>();
            animation.clip = clip;
            animation.addClip(clip);
        }
        root.setActive(false);
        return root;
    }

    void open(Node& shown) { m().ShowFullscreenObject(widget, &shown); }
    // Calls the click handlers directly, with no touch or hit test, after checking that the button
    // and all its parents are active. A failed ASSERT leaves only this helper: the test goes on
    // without the click and its later checks run too.
    void press(const Ref<Node>& node) {
        ASSERT_TRUE(node && node->activeInHierarchy()) << "not on the screen";
        node->getComponent<Button>()->onClick.invoke();
    }
    // Needs the fullscreen camera on and the AR camera off, so false can also mean that both are
    // on. That is why the closing test checks the AR camera separately.
    bool inView() const {
        return m().fullscreenCamera->node().activeSelf() && !m().arCamera->node().activeSelf();
    }
    ContentManager2& m() const { return *screen.manager; }

    // Member order matters. The world, the server and the codec come before http and content,
    // whose constructors take them. Destruction runs in reverse, so the two subscriptions at the
    // end go before the counters their callbacks write to.
    TestWorld w;
    TestHttpServer server;
    SimulatedArPlatform ar;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer content;
    FixedDevice device;
    TempFolder data;
    AppFolders folders;
    ArScreen screen;
    Node* widget = nullptr;
    int closings = 0;
    int fitRequests = 0;
    Subscription closed;
    Subscription fittings;
};

TEST_F(FullscreenView, OpensTheFittedModelInPlaceOfTheArView) {
    Node& totem = model("totem", {2, 1, 1});
    // Turned beforehand so that the identity check further down proves a reset; without this line
    // it would pass even if opening never touched the rotation.
    m().CameraOBJContainer->transform().setLocalRotation(Quaternion::Euler(20, 50, 0));
    open(totem);

    ASSERT_EQ(m().FS_OBJ_container->childCount(), 1u);
    Node& holder = m().FS_OBJ_container->child(0);
    EXPECT_EQ(holder.name(), "ObjContainer0");
    EXPECT_EQ(totem.parent(), &holder);
    EXPECT_TRUE(totem.activeInHierarchy());
    // The reference cube has an edge of 8: a model 2 long is scaled by 4.
    EXPECT_NEAR(holder.transform().localScale().x, 4.0f, 1e-4f);
    // The reference cube serves only to measure the fitting and must not stay visible beside the
    // model.
    EXPECT_FALSE(m().cubeEtalon->activeSelf());
    EXPECT_TRUE(inView());
    EXPECT_TRUE(m().sphereCloseUp->activeSelf());
    EXPECT_TRUE(m().closeButton->activeSelf());
    EXPECT_FALSE(m().cancelButton->activeSelf());
    EXPECT_FALSE(m().AROptions->activeSelf());
    EXPECT_FALSE(m().reframeButton->activeSelf());
    EXPECT_FALSE(m().AugmentationObject->activeSelf());
    EXPECT_FALSE(m().playPauseAnimFs->activeSelf()) << "no animation to play";
    EXPECT_EQ(m().fullscreen3DObject.get(), widget);
    EXPECT_TRUE(Face3DManager::GetInstance().isFullscreen);
    EXPECT_TRUE(Face3DManager::GetInstance().isShowingContent);
    EXPECT_EQ(m().CameraOBJContainer->transform().localRotation(), Quaternion::identity())
        << "the finger rotation starts again";

    // Scaled to 8 x 4 x 4, it stands on the cube's floor at y 996, in the middle of the view.
    const Vector3 middle = totem.find("mesh")->transform().position();
    EXPECT_NEAR(middle.x, 0.0f, 1e-3f);
    // The centre lies half the scaled height above the floor: 996 + 4 / 2 = 998. With x and z at
    // 0, the mesh's own (1, 2, 3) offset has been cancelled as well.
    EXPECT_NEAR(middle.y, 998.0f, 1e-3f);
    EXPECT_NEAR(middle.z, 0.0f, 1e-3f);
    const Vector3 seen = m().fullscreenCamera->worldToScreenPoint(middle);
    // The screen is 540 x 960, so x 270 is the middle column and a y between 0 and 480 is in one
    // half of the height. A positive z means the model is in front of the camera, not behind it.
    EXPECT_NEAR(seen.x, 270, 1);
    EXPECT_GT(seen.y, 0);
    EXPECT_LT(seen.y, 480);
    EXPECT_GT(seen.z, 0);
}

// One way of closing the view: whether the 3D target is tracked at that moment, and whether the
// reframe button must then appear. The name becomes part of the test's name.
struct CloseCase {
    const char* name;
    bool tracked;
    bool reframeShown;
};

class ClosingTheView : public FullscreenView, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheView, BringsTheArViewBackAndKeepsTheModelForLater) {
    // Set before the view closes, because the state of the reframe button after closing depends on
    // it.
    m().isTracking3D = GetParam().tracked;
    Node& totem = model("totem", {1, 1, 1});
    open(totem);
    press(m().closeButton);

    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(inView());
    EXPECT_TRUE(m().arCamera->node().activeSelf());
    EXPECT_FALSE(m().sphereCloseUp->activeSelf());
    EXPECT_FALSE(m().closeButton->activeSelf());
    EXPECT_TRUE(m().cancelButton->activeSelf());
    EXPECT_TRUE(m().AugmentationObject->activeSelf());
    EXPECT_FALSE(m().playPauseAnimFs->activeSelf());
    // The button is the inverse of the tracking flag: hidden when the target is tracked, shown
    // when tracking is lost and the user has to aim again.
    EXPECT_EQ(m().reframeButton->activeSelf(), GetParam().reframeShown);
    EXPECT_FALSE(m().fullscreen3DObject);
    EXPECT_FALSE(Face3DManager::GetInstance().isFullscreen);
    EXPECT_FALSE(Face3DManager::GetInstance().isShowingContent);
    // The container is hidden, not destroyed, and still holds the model. Reopening depends on
    // this, since it reuses the container and its fitted scale.
    ASSERT_EQ(m().FS_OBJ_container->childCount(), 1u);
    EXPECT_FALSE(m().FS_OBJ_container->child(0).activeSelf());

    m().close3DFS();
    EXPECT_EQ(closings, 1) << "a closed view does not close again";
}

// Produces one test per case, with the case name as suffix. GoogleTest accepts only letters,
// digits and underscores there, hence names such as while_tracked.
INSTANTIATE_TEST_SUITE_P(Tracking, ClosingTheView,
                         ::testing::Values(CloseCase{"while_tracked", true, false},
                                           CloseCase{"while_tracking_is_lost", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullscreenView, EachModelGetsItsContainerAndAReopeningIsNotFittedAgain) {
    Node& first = model("first", {2, 1, 1});
    Node& second = model("second", {1, 1, 1});
    open(first);
    press(m().closeButton);
    open(second);
    press(m().closeButton);
    // Containers are numbered in the order of first opening and stay after closing, so the second
    // model gets index 1 although the first is no longer shown.
    ASSERT_EQ(m().FS_OBJ_container->childCount(), 2u);
    EXPECT_EQ(m().FS_OBJ_container->child(0).name(), "ObjContainer0");
    EXPECT_EQ(m().FS_OBJ_container->child(1).name(), "ObjContainer1");
    EXPECT_EQ(second.parent()->name(), "ObjContainer1");
    EXPECT_EQ(fitRequests, 2);

    // The third opening makes no third request and no third container. The first model goes back
    // on show in ObjContainer0 with its scale of 8 / 2 = 4, while the container of the second
    // stays hidden so that the two never overlap.
    open(first);
    EXPECT_EQ(fitRequests, 2) << "fitted once";
    EXPECT_EQ(m().FS_OBJ_container->childCount(), 2u);
    EXPECT_TRUE(first.parent()->activeSelf());
    EXPECT_FALSE(second.parent()->activeSelf());
    EXPECT_NEAR(first.parent()->transform().localScale().x, 4.0f, 1e-4f);
    EXPECT_TRUE(inView());
}

TEST_F(FullscreenView, AnimatedModelsShowPauseFirstAndTheButtonsPlayAndPause) {
    Node& dancer = model("dancer", {1, 1, 1}, true);
    // Opened twice without closing in between: the second call must replace the button listeners
    // and rebuild the animation list. If it appended, the sizes checked below would be 2 and one
    // press would run its handler twice.
    open(dancer);
    open(dancer);
    ASSERT_TRUE(m().playPauseAnimFs->activeSelf());
    EXPECT_FALSE(m().playAnimFs->node().activeSelf());
    EXPECT_TRUE(m().pauseAnimFs->node().activeSelf());
    EXPECT_EQ(m().playAnimFs->onClick.size(), 1u) << "listeners replaced, not added";
    EXPECT_EQ(m().pauseAnimFs->onClick.size(), 1u);
    ASSERT_EQ(m().animations.size(), 1u);
    Animation& animation = *m().animations[0];
    // A few frames let the animation start by itself, as nothing here has asked it to play.
    w.step(3);
    EXPECT_TRUE(animation.isPlaying("Spin"));

    // Pausing sets the speed to 0 and leaves the state's time alone, so playing again continues
    // from the held time and not from the start.
    press(m().pauseAnimFs->node());
    EXPECT_FLOAT_EQ(animation.state("Spin")->speed, 0.0f);
    EXPECT_FALSE(animation.playAutomatically);
    EXPECT_TRUE(m().playAnimFs->node().activeSelf());
    EXPECT_FALSE(m().pauseAnimFs->node().activeSelf());
    const float held = animation.state("Spin")->time;
    w.step(5);
    EXPECT_FLOAT_EQ(animation.state("Spin")->time, held);

    press(m().playAnimFs->node());
    EXPECT_FLOAT_EQ(animation.state("Spin")->speed, 1.0f);
    w.step(5);
    EXPECT_GT(animation.state("Spin")->time, held);
    EXPECT_FALSE(m().playAnimFs->node().activeSelf());
    EXPECT_TRUE(m().pauseAnimFs->node().activeSelf());

    press(m().closeButton);
    // The list refers to animations of the model on show, so it must not survive the closing.
    EXPECT_TRUE(m().animations.empty());
}

TEST_F(FullscreenView, BadRequestsNeitherCrashNorTrapTheView) {
    // Each call lacks one of the two nodes. Both must return before a container is made, which the
    // child count of 0 confirms.
    m().ShowFullscreenObject(widget, nullptr);
    m().ShowFullscreenObject(nullptr, &model("orphan", {1, 1, 1}));
    EXPECT_FALSE(inView()) << "a view that nothing could close is not opened";
    EXPECT_EQ(m().FS_OBJ_container->childCount(), 0u);

    // A model without any renderer: its container is made, the fitting stops, the cube hides.
    Node& empty = w->createNode("empty");
    empty.setActive(false);
    open(empty);
    EXPECT_TRUE(inView());
    EXPECT_FALSE(m().cubeEtalon->activeSelf());
    EXPECT_EQ(m().FS_OBJ_container->childCount(), 1u);
    press(m().closeButton);

    // Without a fitter, an unparented model is shown as it is.
    w->destroy(*w->find("ResizeBoundingBox"));
    // The counter listens to the fitting event too, so it is dropped along with the fitter;
    // otherwise the event would still have a listener. The step then lets the destruction take
    // effect.
    fittings.reset();
    w.step();
    Node& plain = model("plain", {1, 1, 1});
    open(plain);
    EXPECT_TRUE(plain.activeSelf());
    EXPECT_EQ(plain.parent(), nullptr);
    // The one container is the one made for the empty model above; the plain model got none and
    // keeps no parent.
    EXPECT_EQ(m().FS_OBJ_container->childCount(), 1u);
    EXPECT_TRUE(inView());
    EXPECT_EQ(w.log().count(log::Level::Error), 0u) << w.log().text();
}

TEST_F(FullscreenView, ADragTurnsTheModelAndAPinchEnlargesIt) {
    Node& totem = model("totem", {1, 1, 1});
    open(totem);
    w.step();
    // One finger moves 100 pixels to the right, from x 200 to 260 to 300, with a frame after each
    // move so that the rotation sees separate steps and not one jump.
    w->input().touchDown(1, {200, 480});
    w.step();
    w->input().touchMove(1, {260, 480});
    w.step();
    w->input().touchMove(1, {300, 480});
    w.step();
    w->input().touchUp(1, {300, 480});
    w.step(3);
    // The drag turns CameraOBJContainer while the pinch scales FS_OBJ_container. With two nodes,
    // this rotation can be kept and compared after the pinch.
    const Quaternion turned = m().CameraOBJContainer->transform().localRotation();
    EXPECT_GT(Quaternion::Angle(turned, Quaternion::identity()), 50.0f);

    w->input().touchDown(2, {220, 480});
    w->input().touchDown(3, {320, 480});
    w.step();
    // The fingers start 100 pixels apart and each moves out 10 per frame, to x 120 and 420 after
    // ten frames, 300 apart. Their midpoint stays at 270, so the gesture holds no sideways drag
    // that could turn the model.
    for (int i = 1; i <= 10; ++i) {
        w->input().touchMove(2, {220.0f - 10 * i, 480});
        w->input().touchMove(3, {320.0f + 10 * i, 480});
        w.step();
    }
    w->input().touchUp(2, {120, 480});
    w->input().touchUp(3, {420, 480});
    w.step(3);
    const float zoom = m().FS_OBJ_container->transform().localScale().x;
    EXPECT_GT(zoom, 1.2f);
    // The spread tripled, from 100 to 300 pixels, and the zoom must not exceed that factor of 3.
    EXPECT_LE(zoom, 3.0f);
    EXPECT_LT(Quaternion::Angle(m().CameraOBJContainer->transform().localRotation(), turned), 0.01f)
        << "a pinch does not turn";
}

// The 3D widget that opened the view hears of its closing once: a later view, opened for
// another widget, is none of its business.
TEST_F(FullscreenView, TheWidgetThatOpenedTheViewCountsItsClosingOnce) {
    std::vector<int> codes;
    Subscription events = KorvelWidget::addEventOnContentEvt.subscribe(
        [&](const std::string&, int code) { codes.push_back(code); });
    Click3D& click = widget->addComponent<Click3D>();
    click.faceContainer = w->createNode("faceContainer", widget);
    click.fullScreenObject = model("totem", {2, 1, 1});
    // Marked as downloaded by hand, with the model already in place, so the widget can open the
    // view at once and no server response is needed.
    click.hasBeenDownloaded = true;
    click.ShowElementInFullscreen();
    ASSERT_TRUE(inView());
    press(m().closeButton);
    EXPECT_FALSE(inView());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), 1);

    // Opened through the manager and not through the widget's ShowElementInFullscreen. The fixture
    // counts this closing as its second, while the number of events with code 4 stays at 1.
    open(model("other", {1, 1, 1}));
    ASSERT_TRUE(inView());
    press(m().closeButton);
    EXPECT_EQ(closings, 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), 1);
}

}  // namespace
}  // namespace korvel::testing
