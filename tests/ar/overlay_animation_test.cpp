/*
 * Checks how the augmentation glides between marker and overlay, and how touches zoom, pan and
 * turn it once it rests there. The fixture puts the scene into a tracked state with the marker
 * flagged as open, without loading content. Glide tests drive the platform's found and lost
 * reports, while gesture tests start the glide themselves and wait for its end before touching.
 * Touch input is set between steps, so each step sees one new state of the fingers.
 */
#include <gtest/gtest.h>

#include "ar/ar_test_scene.h"

namespace korvel::testing {
namespace {

// The augmentation of an open marker moving between the marker and the screen overlay.
class Overlay : public ::testing::Test {
  protected:
    // Leaves the augmentation on the marker, with no glide to the overlay running.
    Overlay() {
        // A round size keeps the arithmetic simple: 100 pixels are 0.1 of the screen.
        scene.w->screen().setSize(1000, 1000);
        scene.ar.startTracking("t-1");
        scene.ar.found();
        scene.w.step(2);
        // Set by hand after the found report has been handled, so the later tracking changes meet
        // an open marker although no content was requested.
        m.mIsShowingMarkerData = true;
        scene.animations->mIsShowingOverlay = false;
        scene.animations->mDoAnimationTo2D = false;
    }
    Vector3 rootPosition() const { return scene.augmentation->transform().position(); }
    Vector3 overlayPosition() const {
        return scene.animations->OverlayPosition->transform().position();
    }

    ArTestScene scene;
    // These references are bound from scene, so they must stay below it.
    ContentManager2& m = *scene.manager;
    AnimationsManager& a = *scene.animations;
};

TEST_F(Overlay, LossGlidesToTheOverlayAndFindingGlidesBack) {
    // Declared before the bag, so the counters still exist when the subscriptions go.
    int toOverlay = 0, toMarker = 0;
    SubscriptionBag bag;
    bag += AnimationsManager::animation2DFinished.subscribe([&] { ++toOverlay; });
    bag += AnimationsManager::animation3DFinished.subscribe([&] { ++toMarker; });
    scene.ar.lost();
    scene.w.step();  // the platform reports the loss
    // Measured after the frame that reports the loss and before the next one, so exactly one frame
    // of movement lies between the two distances.
    const float before = Vector3::Distance(rootPosition(), overlayPosition());
    scene.w.step();
    // At 60 frames per second each frame covers a sixth of what remains.
    EXPECT_NEAR(Vector3::Distance(rootPosition(), overlayPosition()), before * 5 / 6, 1e-3);
    // At a sixth of the rest per frame, a distance of 1 falls below 0.01 after 26 frames, so the
    // limit of 200 leaves ample room.
    ASSERT_TRUE(scene.w.stepUntil([&] { return toOverlay == 1; }, 200));
    EXPECT_LT(Vector3::Distance(rootPosition(), overlayPosition()), 0.01f);
    EXPECT_TRUE(m.reframeButton->activeSelf());
    EXPECT_TRUE(m.backMarkerOFF->activeSelf());
    EXPECT_FALSE(m.backMarkerON->activeSelf());

    scene.ar.found();
    ASSERT_TRUE(scene.w.stepUntil([&] { return toMarker == 1; }, 200));
    // On the marker the root rests at the origin, so its distance from there is simply its length.
    EXPECT_LT(rootPosition().magnitude(), 0.01f);
    EXPECT_FALSE(m.reframeButton->activeSelf());
    EXPECT_TRUE(m.backMarkerON->activeSelf());
    EXPECT_FALSE(m.backMarkerOFF->activeSelf());
}

TEST_F(Overlay, GlideEndingAfterTheCloseShowsNoControls) {
    int toOverlay = 0;
    SubscriptionBag bag;
    bag += AnimationsManager::animation2DFinished.subscribe([&] { ++toOverlay; });
    // The cancel control: the handler's own loss starts the glide, then the marker closes.
    scene.handler->OnReset();
    // The finish event still arrives after the close. Waiting for it is the point here, since that
    // is the moment at which the controls could be shown by mistake.
    ASSERT_TRUE(scene.w.stepUntil([&] { return toOverlay == 1; }, 200));
    for (const Ref<Node>* control :
         {&m.reframeButton, &m.backMarkerON, &m.backMarkerOFF, &m.cancelButton, &m.AROptions})
        EXPECT_FALSE((*control)->activeSelf()) << (*control)->name();
}

TEST_F(Overlay, FoundWithoutOverlayDoesNotMove) {
    // A place away from the origin, so a glide to the marker would change it.
    scene.augmentation->transform().setPosition({1, 2, 3});
    a.PlayAnimationTo3D(*scene.augmentation);
    scene.w.step(5);
    EXPECT_FALSE(a.mDoAnimationTo3D);
    EXPECT_FLOAT_EQ(rootPosition().y, 2.0f);
}

// Two fingers 0.1 of the screen apart moving to 0.2 apart (or back) in one frame.
void spread(ArTestScene& scene, bool apart) {
    // With apart set, the fingers go from 450 and 550 to 400 and 600; otherwise they take the way
    // back.
    Input& input = scene.w->input();
    const float from = apart ? 50 : 100;
    const float to = apart ? 100 : 50;
    input.touchDown(1, {500 - from, 500});
    input.touchDown(2, {500 + from, 500});
    // The first positions need a frame of their own, so that the move below has a distance to be
    // compared with.
    scene.w.step();
    input.touchMove(1, {500 - to, 500});
    input.touchMove(2, {500 + to, 500});
    scene.w.step();
    // Both fingers are lifted and a frame passes, so the next call begins a new gesture.
    input.touchUp(1, {500 - to, 500});
    input.touchUp(2, {500 + to, 500});
    scene.w.step();
}

TEST_F(Overlay, ZoomStaysBetweenOneAndTen) {
    a.PlayAnimationTo2D(*scene.augmentation);
    // The glide also moves the augmentation, so the gesture starts once it has ended.
    ASSERT_TRUE(scene.w.stepUntil([&] { return !a.mDoAnimationTo2D; }, 200));
    // Close enough to the upper limit that doubling the finger distance would go past 10. The
    // second half starts at 1.2 for the same reason, where halving it would end below 1.
    scene.augmentation->transform().setLocalScale({9.8f, 9.8f, 9.8f});
    spread(scene, true);
    EXPECT_FLOAT_EQ(scene.augmentation->transform().localScale().x, 10.0f);
    scene.augmentation->transform().setLocalScale({1.2f, 1.2f, 1.2f});
    spread(scene, false);
    EXPECT_FLOAT_EQ(scene.augmentation->transform().localScale().x, 1.0f);
    EXPECT_TRUE(scene.w.log().contains("touchMode:TM_ZOOM"));
}

TEST_F(Overlay, OneFingerPansFromTheEighthFrame) {
    a.PlayAnimationTo2D(*scene.augmentation);
    ASSERT_TRUE(scene.w.stepUntil([&] { return !a.mDoAnimationTo2D; }, 200));
    Input& input = scene.w->input();
    input.touchDown(1, {500, 500});
    for (int frame = 1; frame <= 8; ++frame) {
        scene.w.step();
        // The mode is compared in each frame, so a pan that starts too early fails just as one
        // that starts too late.
        EXPECT_EQ(a.touchMode == TouchMode::TM_PAN, frame == 8) << frame;
        input.touchMove(1, {500.0f + frame, 500});
    }
    input.touchUp(1, {509, 500});
    scene.w.step(2);
    EXPECT_EQ(a.touchMode, TouchMode::TM_NONE);
    // While a game is scratched no gesture starts.
    a.CanInteract(true);
    input.touchDown(1, {500, 500});
    // Ten frames are more than the eight after which a pan would have begun.
    scene.w.step(10);
    EXPECT_EQ(a.touchMode, TouchMode::TM_NONE);
    input.touchUp(1, {500, 500});
    scene.w.step();
}

void expectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << "y";
    EXPECT_NEAR(actual.z, expected.z, 1e-3) << "z";
}

TEST_F(Overlay, TwoStillFingersTurnTheOverlayFromTheTwentyFirstFrame) {
    a.PlayAnimationTo2D(*scene.augmentation);
    ASSERT_TRUE(scene.w.stepUntil([&] { return !a.mDoAnimationTo2D; }, 200));
    // Kept so the turn made by the fingers can be separated from the rotation the overlay already
    // has.
    const Quaternion resting = scene.augmentation->transform().localRotation();
    Input& input = scene.w->input();
    input.touchDown(1, {400, 500});
    input.touchDown(2, {600, 500});
    for (int frame = 1; frame <= 21; ++frame) {
        scene.w.step();
        // The fingers hold still while the frames are counted, so neither a zoom nor a pan takes
        // over before frame 21.
        EXPECT_EQ(a.touchMode == TouchMode::TM_ROTATE, frame == 21) << frame;
    }
    // 900 pixels to the right turn by 90 degrees about z, 900 up by -90 degrees about x.
    input.touchMove(1, {1300, 500});
    scene.w.step();
    input.touchMove(1, {1300, 1400});
    input.touchMove(2, {600, 500});
    scene.w.step();
    EXPECT_FLOAT_EQ(a.rotY, 90.0f);
    EXPECT_FLOAT_EQ(a.rotX, 90.0f);
    // The current rotation is resting * turn, so multiplying by the inverse of resting from the
    // left leaves the turn alone.
    const Quaternion turn =
        Quaternion::Inverse(resting) * scene.augmentation->transform().localRotation();
    // R_z(90) after R_x(-90): x goes to y, z to y and then to -x.
    expectNear(turn * Vector3::right(), Vector3::up());
    expectNear(turn * Vector3::forward(), -Vector3::right());
    input.touchUp(1, {1300, 1400});
    input.touchUp(2, {600, 500});
    scene.w.step(2);
    EXPECT_EQ(a.touchMode, TouchMode::TM_NONE);
    // The frame counter is back at zero, so the next gesture has to wait its full number of frames
    // again.
    EXPECT_EQ(a.currentFrameToDecide, 0);
}

TEST_F(Overlay, APanMovesTheOverlayAlongTheCameraAxes) {
    a.PlayAnimationTo2D(*scene.augmentation);
    ASSERT_TRUE(scene.w.stepUntil([&] { return !a.mDoAnimationTo2D; }, 200));
    const Vector3 start = rootPosition();
    Input& input = scene.w->input();
    input.touchDown(1, {500, 500});
    // Eight frames with a still finger, the number needed to enter the pan mode.
    scene.w.step(8);
    ASSERT_EQ(a.touchMode, TouchMode::TM_PAN);
    // 40 pixels to the right and 20 down give 2.0 and -1.0, so a pixel moves the overlay by 0.05.
    input.touchMove(1, {540, 480});
    scene.w.step();
    EXPECT_FLOAT_EQ(a.panX, 2.0f);
    EXPECT_FLOAT_EQ(a.panY, -1.0f);
    const Transform& camera = scene.arCamera->transform();
    // Computed from the camera's own axes first; the next check repeats it with fixed numbers, so
    // a wrong camera pose is caught as well.
    expectNear(rootPosition(), start + camera.right() * 2.0f - camera.up());
    // The tracked camera looks down at the marker, its right along -x and its up along -z.
    expectNear(rootPosition() - start, Vector3(-2.0f, 0.0f, 1.0f));
    input.touchUp(1, {540, 480});
    scene.w.step(2);
}

}  // namespace
}  // namespace korvel::testing
