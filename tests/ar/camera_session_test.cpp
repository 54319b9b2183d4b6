/*
 * Tests how the AR screen deals with the camera: registering the pixel format across start, pause
 * and resume, focusing on a tap, and placing the moving scan line. Every test builds its own
 * ArTestScene, changes the simulated platform, the camera or the input, and steps frames so that
 * the components react. The outcome is read from component fields, from the log and from what the
 * simulated platform delivers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ar/ar_test_scene.h"
#include "ar/camera_session.h"
#include "engine/render/camera.h"

namespace korvel::testing {
namespace {

TEST(CameraSession, PixelFormatFollowsTheStartAndThePauses) {
    ArTestScene scene;
    ContentManager2& m = *scene.manager;
    scene.w.step(2);
    EXPECT_EQ(m.mPixelFormat, CameraPixelFormat::RGB888);
    EXPECT_TRUE(m.mFormatRegistered);
    EXPECT_TRUE(scene.w.log().contains("Successfully registered pixel format RGB888"));
    // Asks the platform as well as the manager's flag, so a flag set without a real registration
    // would be noticed.
    EXPECT_TRUE(scene.ar.cameraImage(CameraPixelFormat::RGB888));

    scene.ar.pause(true);
    scene.w.step();
    EXPECT_TRUE(scene.w.log().contains("App was paused"));
    EXPECT_TRUE(scene.w.log().contains("Unregistering camera pixel format RGB888"));
    EXPECT_FALSE(m.mFormatRegistered);
    EXPECT_FALSE(scene.ar.cameraImage(CameraPixelFormat::RGB888));

    scene.ar.pause(false);
    scene.w.step();
    EXPECT_TRUE(scene.w.log().contains("App was resumed"));
    EXPECT_TRUE(scene.w.log().contains("Successfully registered camera pixel format RGB888"));
    EXPECT_TRUE(m.mFormatRegistered);
}

TEST(CameraSession, UnsupportedFormatLeavesTheFormatUnregistered) {
    ArTestScene scene;
    ContentManager2& m = *scene.manager;
    scene.w.step(2);
    // The start has already registered RGB888, so the flag must go from true to false here, not
    // merely stay false.
    m.mPixelFormat = CameraPixelFormat::UNKNOWN_FORMAT;
    m.RegisterFormat();
    EXPECT_FALSE(m.mFormatRegistered);
    EXPECT_TRUE(
        scene.w.log().contains(log::Level::Error, "Failed to register camera pixel format"));
}

TEST(CameraSession, AFormatTheCameraDoesNotSupportIsRefusedAtStartWithTheWholeMessage) {
    ArTestScene scene;
    ContentManager2& m = *scene.manager;
    // The camera supports grey pictures only, as a script line "0 formats GRAYSCALE" says; the
    // platform (re)starts.
    scene.ar.setSupportedFormats({CameraPixelFormat::GRAYSCALE});
    // Drops the success message of the scene's own start, which would otherwise make the check
    // below for "Successfully registered" fail.
    scene.w.log().clear();
    // Called directly to replay the start; mPixelFormat is still RGB888, which the camera now
    // refuses.
    m.OnARPlatformStarted();
    scene.w.step();
    EXPECT_FALSE(m.mFormatRegistered) << scene.w.log().text();
    EXPECT_TRUE(scene.w.log().contains(
        log::Level::Error,
        "\nFailed to register pixel format: RGB888\nThe format may be unsupported by your "
        "device.\nConsider using a different pixel format.\n"));
    EXPECT_FALSE(scene.w.log().contains("Successfully registered"));
    EXPECT_FALSE(scene.ar.cameraImage(CameraPixelFormat::RGB888));
    // The grey format is still accepted, so the refusal concerns the one format and not the camera
    // as a whole.
    EXPECT_TRUE(scene.ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true));

    // A camera that can again: the next resume registers it.
    scene.ar.setSupportedFormats({CameraPixelFormat::RGB888, CameraPixelFormat::GRAYSCALE});
    // Pause and resume both happen before the next frame; one step afterwards is enough for the
    // registration.
    scene.ar.pause(true);
    scene.ar.pause(false);
    scene.w.step();
    EXPECT_TRUE(m.mFormatRegistered);
    // Dropping a registered format stops its pictures.
    scene.ar.setSupportedFormats({});
    // No frame runs in between: the pictures stop as soon as the format is dropped.
    EXPECT_FALSE(scene.ar.cameraImage(CameraPixelFormat::RGB888));
}

// The platform is already running when the callback is registered, so the call has to be made up
// for. Three frames show that it is not repeated.
TEST(CameraSession, AStartedCallbackRegisteredAfterTheStartRunsOnce) {
    ArTestScene scene;
    ASSERT_TRUE(scene.ar.started());
    int calls = 0;
    Subscription late = scene.ar.registerStartedCallback([&calls] { ++calls; });
    scene.w.step(3);
    EXPECT_EQ(calls, 1);
}

TEST(CameraSession, FocusIsContinuousUntilATapAsksForOneRun) {
    ArTestScene scene;
    // The scene has no FocusManager of its own. Touch down and touch up get a frame each, so the
    // tap is seen as two separate changes.
    scene.arCamera->addComponent<FocusManager>();
    scene.w.step();
    EXPECT_EQ(scene.ar.focusMode(), FocusMode::FOCUS_MODE_CONTINUOUSAUTO);
    scene.w->input().touchDown(1, {10, 10});
    scene.w.step();
    scene.w->input().touchUp(1, {10, 10});
    scene.w.step();
    EXPECT_EQ(scene.ar.focusMode(), FocusMode::FOCUS_MODE_TRIGGERAUTO);
}

TEST(ScanLine, SweepsJustInFrontOfTheNearPlane) {
    ArTestScene scene;
    Camera& camera = *scene.arCamera->getComponent<Camera>();
    // With a 90 degree view, half the visible height equals the distance, as tan 45° = 1. At the
    // expected distance of 1.02 the top edge therefore lies at y = 1.02.
    camera.fieldOfView = 90;
    camera.nearClipPlane = 1;
    scene.w->screen().setSize(800, 400);
    ScanLine& line = *scene.scanLine;
    line.ResetAnimation();
    scene.w.step();
    const Vector3 top = line.transform().localPosition();
    EXPECT_NEAR(top.z, 1.02f, 1e-5);
    EXPECT_NEAR(top.y, 1.02f, 1e-5);
    EXPECT_NEAR(line.transform().localScale().x, 2.0f * 2.04f * 1.02f, 1e-4);
    EXPECT_NEAR(line.transform().localScale().y, 2.0f * 2.04f * 1.02f / 32.0f, 1e-5);

    // Two seconds later the line is halfway down; the direction flips after the sweep ends.
    scene.w.stepFor(2.0);
    // From 1.02 to 0 in two seconds means four seconds for a full sweep; the tolerance leaves room
    // for the length of a frame.
    EXPECT_NEAR(line.transform().localPosition().y, 0.0f, 0.05f);
    scene.w.stepFor(2.0);
    // At four seconds the line is only just reaching the bottom, so the direction has not changed
    // yet; the next two frames bring the flip.
    EXPECT_TRUE(line.mMovingDown);
    scene.w.step(2);
    EXPECT_FALSE(line.mMovingDown);
}

TEST(ScanLine, AViewWithoutWidthOrHeightLeavesTheLineAsItWas) {
    // The screen itself never gets smaller than a pixel; the camera's viewport may be empty.
    const Rect empty[] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // One case has neither extent and the others lack one each, so a division by either is
    // covered.
    for (const Rect& viewport : empty) {
        SCOPED_TRACE(std::to_string(viewport.width) + " x " + std::to_string(viewport.height));
        ArTestScene scene;
        scene.w->screen().setSize(800, 400);
        Camera& camera = *scene.arCamera->getComponent<Camera>();
        ScanLine& line = *scene.scanLine;
        scene.w.step();
        const Vector3 position = line.transform().localPosition();
        const Vector3 scale = line.transform().localScale();
        camera.rect = viewport;
        scene.w.step(3);
        // Compared exactly after three frames: a line that crept on would fail, and so would a
        // NaN, which equals nothing.
        EXPECT_EQ(line.transform().localPosition(), position);
        EXPECT_EQ(line.transform().localScale(), scale);
        camera.rect = {0, 0, 1, 1};
        scene.w.step();
        // A lower y also shows that the line resumed downwards from where it stood instead of
        // starting again at the top.
        EXPECT_LT(line.transform().localPosition().y, position.y) << "the sweep went on";
    }
    ArTestScene scene;
    scene.w->screen().setSize(0, 0);
    scene.w.step();
    // A division by a zero extent would show up here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(scene.scanLine->transform().localScale().x));
    EXPECT_TRUE(std::isfinite(scene.scanLine->transform().localPosition().y));
}

}  // namespace
}  // namespace korvel::testing
