/*
 * Drives the marker controller through opening, tracking, loss, closing and failure, and checks
 * the scene, the log and the close event after each change. The fixture owns a scene and a
 * reference to its manager. openMarker takes a marker from served JSON to placed widgets, and the
 * tests then move tracking with scene.ar or close through the handler or OnCancel. State changes
 * are looked at after stepping the world, so a step has to come between an action and its checks
 * where the effect takes a frame. CloseRecorder listens to a static event, so it counts from the
 * moment it is built.
 */
#include <gtest/gtest.h>

#include "ar/ar_test_scene.h"
#include "ar/marker_json.h"
#include "widgets/content_widgets.h"
#include "widgets/image_fullscreen_player.h"

namespace korvel::testing {
namespace {

// Counts the close notifications by their error flag.
struct CloseRecorder {
    // The subscribed callback keeps this pointer, so a recorder must stay where it was built and
    // must not be copied or moved. A close raised before construction is not counted, which is why
    // tests build it just before the close they look at.
    CloseRecorder() {
        bag += ContentManager2::closeMarker.subscribe(
            [this](bool error) { (error ? withError : withoutError) += 1; });
    }
    // The counters are declared before the bag, so they are destroyed after it and outlive the
    // subscription the bag holds.
    int withError = 0;
    int withoutError = 0;
    SubscriptionBag bag;
};

// The ASSERT calls inside openMarker return from openMarker alone. A test that calls it goes on
// after such a failure, so later errors in the same test may only follow from the first one.
class Lifecycle : public ::testing::Test {
  protected:
    // Recognises "t-1" and waits until its two-layer content is placed.
    void openMarker() {
        // The answer has to be registered before the recognition, because recognising the marker
        // is what sends the content request.
        scene.serveMarker("t-1", markerJson({imageLayer("img-1"), objectLayer("obj-1")}));
        scene.recognise("t-1", "Affiche");
        // Waits just for the opening flag, not for the content, so the controls can be read in the
        // state the opening gave them.
        ASSERT_TRUE(scene.w.stepUntil([&] { return m.mIsShowingMarkerData; }, 10));
        // The controls as the opening left them, before the overlay animation moves anything.
        openedWith = {active(m.cancelButton), active(m.backMarkerON), active(m.backMarkerOFF),
                      scene.scanLineRenderer->enabled()};
        ASSERT_TRUE(scene.waitForContent()) << scene.w.log().text();
    }
    // A snapshot rather than live checks: by the time openMarker returns, the overlay animation
    // may have switched the buttons.
    struct Controls {
        bool cancel, markerOn, markerOff, scanLine;
    };
    Controls openedWith{};
    // An empty reference counts as inactive, so a control that was not set up reads as false
    // instead of being dereferenced.
    bool active(const Ref<Node>& node) const { return node && node->activeSelf(); }

    ArTestScene scene;
    // Bound from scene, so it must stay declared after it: members are initialised in the order of
    // declaration.
    ContentManager2& m = *scene.manager;
};

TEST_F(Lifecycle, RecognitionOpensTheMarkerAndRequestsItsContentOnce) {
    openMarker();
    const auto requests = scene.server.requests();
    // Exactly one request also shows that the unreachable preview addresses used by markerJson do
    // not reach this server.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/index.php?/WSC/get_content/t-1/demo/device-42/");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_TRUE(scene.w.log().contains("<color=blue>HandleTargetFinderResult(): Affiche</color>"));
    EXPECT_TRUE(scene.w.log().contains("detected new Marker: t-1"));
    EXPECT_EQ(m.currentMarker, "t-1");
    EXPECT_TRUE(m.mIsShowingMarkerData);
    EXPECT_FALSE(openedWith.scanLine);
    EXPECT_TRUE(openedWith.cancel);
    EXPECT_TRUE(openedWith.markerOn);
    EXPECT_FALSE(openedWith.markerOff);
    // Recognition stays off for as long as the marker is open; the cancel tests check that it
    // comes back.
    EXPECT_FALSE(scene.ar.cloudRecognitionEnabled());
    EXPECT_EQ(scene.ar.trackedTarget(), "t-1");
    // The marker picture and the two layers.
    EXPECT_EQ(scene.widgets().size(), 3u);
}

TEST_F(Lifecycle, ShownMarkerPictureChoosesTheOtherButton) {
    // Set before the opening, because openMarker takes its snapshot of the buttons while the
    // marker opens.
    m.isMarkerShown = true;
    openMarker();
    EXPECT_TRUE(openedWith.markerOff);
    EXPECT_FALSE(openedWith.markerOn);
}

TEST_F(Lifecycle, FoundThenLostMovesToTheOverlayAndASecondLossOnlyLogs) {
    openMarker();
    // A preview arriving after the loss would hide the marker picture again: let every picture
    // load that started end first.
    ASSERT_TRUE(scene.w.stepUntilReported([&] {
        // Counted afresh from the whole log on each call, so the condition keeps no state between
        // frames. A comparison adds 0 or 1 to its counter.
        std::size_t started = 0, ended = 0;
        for (const auto& line : scene.w.log().lines()) {
            started += line.message.starts_with("loadImage debug 2");
            ended += line.message == "loadImage debug 3";
        }
        // Without started > 0 the condition would hold at 0 == 0, before any load had begun.
        return started > 0 && started == ended;
    }));
    scene.ar.found();
    scene.w.step(2);
    EXPECT_TRUE(m.isTracking3D);
    EXPECT_TRUE(active(m.AROptions));
    // Either state is accepted, since after two frames the glide to the marker may still run or
    // may already have ended.
    EXPECT_TRUE(scene.animations->mDoAnimationTo3D || scene.animations->mIsTracking);

    scene.ar.lost();
    scene.w.step(2);
    EXPECT_FALSE(m.isTracking3D);
    EXPECT_TRUE(active(m.reframeButton));
    // The platform switched the target's renderers off; the controller keeps the augmentation
    // visible in the overlay.
    for (KorvelWidget* widget : scene.widgets()) {
        EXPECT_TRUE(widget->imagePlane->enabled()) << widget->bddid;
        EXPECT_TRUE(widget->elementCollider->enabled()) << widget->bddid;
    }

    // Hidden by hand so that the second loss would be seen if it showed the button again. The
    // button staying hidden proves that the repeated call did no more than write its log line.
    m.reframeButton->setActive(false);
    const auto lostLines = [&] {
        std::size_t n = 0;
        for (const auto& line : scene.w.log().lines())
            n += line.message.find("<color=red> LOST </color>") != std::string::npos;
        return n;
    };
    // The first loss has already logged, so the test compares with this count instead of expecting
    // a fixed number.
    const std::size_t before = lostLines();
    m.OnTrackingLost();
    EXPECT_EQ(lostLines(), before + 1);
    EXPECT_FALSE(active(m.reframeButton));
}

TEST_F(Lifecycle, LossWithoutAnOpenMarkerAnimatesNothing) {
    // Starts tracking directly, without a recognition, so tracking changes while no marker is
    // open.
    scene.ar.startTracking("t-9");
    scene.ar.found();
    scene.w.step(2);
    EXPECT_TRUE(m.isTracking3D);
    scene.ar.lost();
    scene.w.step(2);
    EXPECT_FALSE(m.isTracking3D);
    EXPECT_FALSE(active(m.reframeButton));
    EXPECT_FALSE(scene.animations->mDoAnimationTo2D);
}

TEST_F(Lifecycle, CancelTwiceClosesOnceAndRaisesTwice) {
    openMarker();
    // Built after the opening, so it starts at zero for the two closes under test.
    CloseRecorder closes;
    scene.handler->OnReset();
    scene.w.step();
    EXPECT_EQ(closes.withoutError, 1);
    // Looked at after the step that follows OnReset, together with the child count, so that the
    // removal of the widgets has had a frame to take effect.
    EXPECT_TRUE(scene.widgets().empty());
    EXPECT_EQ(scene.augmentation->childCount(), 0u);
    EXPECT_TRUE(scene.scanLineRenderer->enabled());
    EXPECT_FALSE(m.mIsShowingMarkerData);
    EXPECT_FALSE(active(m.cancelButton));
    EXPECT_TRUE(scene.ar.cloudRecognitionEnabled());

    // The first close may have logged the deletion; clearing the log makes the check below speak
    // for the second close alone.
    scene.w.log().clear();
    m.OnCancel();
    // The event is raised again although nothing was open, so a subscriber has to cope with a
    // close that has no marker behind it.
    EXPECT_EQ(closes.withoutError, 2);
    EXPECT_EQ(closes.withError, 0);
    EXPECT_FALSE(scene.w.log().contains("TargetDeleted"));
}

TEST_F(Lifecycle, CancelWithoutAnOpenMarkerStillRaisesTheClose) {
    CloseRecorder closes;
    m.OnCancel(false);
    EXPECT_EQ(closes.withoutError, 1);
    EXPECT_FALSE(scene.w.log().contains("TargetDeleted"));
}

TEST_F(Lifecycle, CloseDestroysTheFullscreenObjectsAsWellAsTheWidgets) {
    openMarker();
    // Stands for an object the fullscreen view has put under its own parent, outside the
    // augmentation. Closing has to clear this parent too.
    Ref<Node> fullscreen = scene.w->createNode("copy", scene.fullscreenObjects);
    // The raw pointers from widgets() cannot be asked whether their object still exists. A Ref
    // turns false once its object is destroyed, so the widgets are wrapped before the close.
    std::vector<Ref<KorvelWidget>> widgets;
    for (KorvelWidget* widget : scene.widgets())
        widgets.emplace_back(*widget);
    m.OnCancel();
    scene.w.step();
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(scene.fullscreenObjects->childCount(), 0u);
    for (const auto& widget : widgets)
        EXPECT_FALSE(widget);
}

TEST_F(Lifecycle, FullscreenPictureHidesTheAugmentationUntilTheViewerCloses) {
    openMarker();
    m.ShowImageFullscreen(nullptr);
    EXPECT_FALSE(scene.augmentation->activeSelf());
    EXPECT_FALSE(active(m.cancelButton));
    // The loss comes while the viewer covers the augmentation, so hiding the viewer has to settle
    // on the overlay and not on the marker.
    scene.ar.lost();
    scene.w.step(2);
    // Switched off after the loss has been handled, so the true value checked below can come only
    // from HideImageFullscreen.
    m.reframeButton->setActive(false);
    m.HideImageFullscreen();
    EXPECT_TRUE(scene.augmentation->activeSelf());
    EXPECT_TRUE(active(m.cancelButton));
    // Not tracked: the augmentation rests in the overlay, where re-framing is offered.
    EXPECT_FALSE(m.isTracking3D);
    EXPECT_TRUE(active(m.reframeButton));
    EXPECT_TRUE(scene.w.log().contains("========================= HideObject"));
    EXPECT_TRUE(scene.w.log().contains("========================= ShowObject"));
}

TEST_F(Lifecycle, StateTableWalkedEndToEnd) {
    // Built before the opening, so the count of 1 after the reset also shows that no earlier step
    // raised a close without an error.
    CloseRecorder closes;
    // Scanning.
    EXPECT_TRUE(scene.ar.cloudRecognitionEnabled());
    EXPECT_TRUE(scene.scanLineRenderer->enabled());
    // Opening, then placed.
    openMarker();
    EXPECT_TRUE(m.mIsShowingMarkerData);
    // Tracked.
    scene.ar.found();
    scene.w.step(2);
    EXPECT_TRUE(m.isTracking3D);
    // Overlay.
    scene.ar.lost();
    scene.w.step(2);
    EXPECT_FALSE(m.isTracking3D);
    EXPECT_TRUE(active(m.reframeButton));
    // Tracked again.
    scene.ar.found();
    scene.w.step(2);
    EXPECT_TRUE(m.isTracking3D);
    // A recognition while a marker is open is not looked for.
    EXPECT_FALSE(scene.ar.cloudRecognitionEnabled());
    // Closed, then scanning again through the cancel control.
    scene.handler->OnReset();
    scene.w.step();
    EXPECT_EQ(closes.withoutError, 1);
    EXPECT_FALSE(m.mIsShowingMarkerData);
    EXPECT_TRUE(scene.ar.cloudRecognitionEnabled());
    // The next marker opens as the first did.
    scene.serveMarker("t-2", markerJson({imageLayer("img-2")}));
    scene.recognise("t-2");
    ASSERT_TRUE(scene.waitForContent());
    EXPECT_EQ(m.currentMarker, "t-2");
    EXPECT_EQ(scene.widgets().size(), 2u);
}

TEST_F(Lifecycle, FailedContentClosesTheMarkerWithAnError) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // The third body is valid JSON cut after 80 characters, which falls inside the name
    // target_height, so the answer arrives with status 200 and cannot be parsed.
    const std::vector<Case> cases = {
        {"empty answer", 200, ""},
        {"not found", 404, "<html>not here</html>"},
        {"truncated description", 200, markerJson({imageLayer("img-1")}).substr(0, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the expected count is 1 in every round.
        CloseRecorder closes;
        scene.w.log().clear();
        scene.serveMarker("bad", c.body, c.status);
        scene.recognise("bad");
        // True although the content failed: the wait ends when the content work is over, whether
        // it succeeded or not. Success has to be checked separately.
        ASSERT_TRUE(scene.waitForContent());
        EXPECT_EQ(closes.withError, 1);
        EXPECT_TRUE(
            scene.w.log().contains(log::Level::Error, "Error happened during content creation"));
        EXPECT_FALSE(m.mIsShowingMarkerData);
        EXPECT_TRUE(scene.widgets().empty());
        // The close does not switch recognition back on; the cancel control does.
        scene.handler->OnReset();
        scene.w.step();
    }
}

// Recognises "t-1" and returns once the server holds back its answer.
void recogniseWithHeldAnswer(ArTestScene& scene) {
    // Shared by the late answer test and the unload test. It expects a scene that has sent no
    // request yet, since it waits for a total count of exactly 1.
    CannedResponse held(200, markerJson({imageLayer("img-1")}), "application/json");
    held.hold = true;
    scene.server.setResponse("GET", scene.contentTarget("t-1"), held);
    scene.recognise("t-1");
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return scene.server.requestCount() == 1; }));
    // The request being counted is not enough: the answer must be in the held state before the
    // caller closes the marker or releases it.
    ASSERT_TRUE(scene.server.waitForHeld(1));
}

TEST_F(Lifecycle, AnAnswerArrivingAfterTheCloseIsDropped) {
    recogniseWithHeldAnswer(scene);
    scene.handler->OnReset();
    scene.w.step();
    EXPECT_TRUE(scene.widgets().empty());
    EXPECT_TRUE(scene.w.log().contains(
        "Content request of marker t-1 cancelled: the marker is no longer open"))
        << scene.w.log().text();
    // The request went with the close.
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return scene.http->activeTransfers() == 0; }));

    scene.server.releaseHeld();
    // Gives a late answer thirty frames to do damage before the scene is checked for widgets,
    // flags and controls.
    scene.w.step(30);
    EXPECT_EQ(scene.augmentation->childCount(), 0u);
    EXPECT_FALSE(m.mIsShowingMarkerData);
    EXPECT_TRUE(scene.scanLineRenderer->enabled());
    EXPECT_FALSE(active(m.cancelButton));
}

TEST_F(Lifecycle, ARequestThatFailsAtOnceLeavesTheScanningScreen) {
    for (const char* base : {"ftp://127.0.0.1/", "", "http://127.0.0.1:1/"}) {
        SCOPED_TRACE(base);
        CloseRecorder closes;
        // No marker is served in this test, because none of these base addresses leads to the
        // scene's own server. The address is read for the request, so it is replaced before the
        // recognition.
        scene.contentServer.baseUrl = base;
        scene.w.log().clear();
        scene.recognise("t-1");
        ASSERT_TRUE(scene.waitForContent());
        // Two further frames, so a control switched on late by the opening would still be caught
        // by the checks below.
        scene.w.step(2);
        EXPECT_EQ(closes.withError, 1);
        EXPECT_TRUE(
            scene.w.log().contains(log::Level::Error, "Error happened during content creation"));
        EXPECT_FALSE(m.mIsShowingMarkerData);
        EXPECT_TRUE(scene.scanLineRenderer->enabled());
        for (const Ref<Node>* control :
             {&m.cancelButton, &m.backMarkerON, &m.backMarkerOFF, &m.AROptions})
            EXPECT_FALSE(active(*control)) << (*control)->name();
        EXPECT_TRUE(scene.widgets().empty());
        // Brings the scanning state back for the next base address. The recorder has been read by
        // then, so the close raised here does not disturb the count.
        scene.handler->OnReset();
        scene.w.step();
    }
}

TEST_F(Lifecycle, EveryMarkerOfTheSessionIsFoundOnTheMarker) {
    // Another marker after the first, and the first again after it was closed.
    for (const char* next : {"t-2", "t-1"}) {
        SCOPED_TRACE(next);
        // Both rounds share one scene, so the markers opened are t-1, t-2, t-1 and t-1. This
        // covers a change of marker as well as the same marker twice in a row.
        openMarker();
        scene.ar.found();
        scene.w.step(2);
        ASSERT_TRUE(m.isTracking3D);
        scene.handler->OnReset();
        scene.w.step();
        EXPECT_FALSE(scene.ar.isTracking());

        scene.serveMarker(next, markerJson({imageLayer("img-2")}));
        // The tracking line of the first marker must go, or the search below would find that one.
        scene.w.log().clear();
        // No scene.ar.found() follows here: the new marker has to reach the found state from the
        // recognition alone.
        scene.recognise(next);
        ASSERT_TRUE(scene.waitForContent());
        // The position is compared with the marker's origin below, so the glide must have ended
        // first.
        ASSERT_TRUE(scene.w.stepUntil([&] { return !scene.animations->mDoAnimationTo3D; }, 200));
        scene.w.step(2);
        EXPECT_TRUE(scene.w.log().contains("<color=blue>OnTrackingFound()</color>"))
            << scene.w.log().text();
        EXPECT_TRUE(m.isTracking3D);
        EXPECT_TRUE(scene.animations->mIsTracking);
        EXPECT_FALSE(scene.animations->mIsShowingOverlay);
        EXPECT_LT(scene.augmentation->transform().position().magnitude(), 0.01f);
        EXPECT_EQ(scene.widgets().size(), 2u);
        scene.handler->OnReset();
        scene.w.step();
    }
}

TEST(LifecycleUnload, ScreenUnloadedWhileTheRequestIsInFlight) {
    // Held by pointer and not by the fixture, so the test decides when the scene is destroyed.
    auto scene = std::make_unique<ArTestScene>();
    recogniseWithHeldAnswer(*scene);
    // Makes sure that a transfer really is open; without it the test could pass without covering
    // the unload.
    EXPECT_EQ(scene->http->activeTransfers(), 1u);
    scene->server.releaseHeld();
    // The world goes with its routines while the answer may be on its way; ASan watches.
    scene.reset();
}

}  // namespace
}  // namespace korvel::testing
