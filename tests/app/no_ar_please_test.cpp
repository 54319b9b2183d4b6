// The AR camera's three runtime behaviours (pose, camera picture, start failure message) and the
// scene behaviour that switches them off where no AR is shown.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ar_camera_feed.h"
#include "ar/ar_initialization_error_handler.h"
#include "ar/camera_session.h"
#include "engine/render/camera.h"
#include "engine/render/texture2d.h"
#include "engine/ui/label.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/vision/vision_ar_platform.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// The AR camera as the AR screen carries it.
Node& arCamera(TestWorld& w) {
    Node& cameraNode = w->createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    cameraNode.addComponent<Camera>();
    cameraNode.addComponent<ArSession>();
    cameraNode.addComponent<ArCameraFeed>();
    cameraNode.addComponent<ArInitializationErrorHandler>();
    return cameraNode;
}

// Both cases run the same body in a fresh world. Each expectation compares a condition with !noAr,
// so it must hold in the AR scene and must fail once NoARPlease is present; a behaviour stuck on
// or stuck off breaks one of the two passes.
TEST(NoARPlease, SwitchesOffThePoseThePictureAndTheFailureMessage) {
    for (bool noAr : {false, true}) {
        SCOPED_TRACE(noAr ? "scene without AR" : "AR scene");
        TestWorld w;
        SimulatedArPlatform ar({}, 32, 24);
        w->setService<ArPlatform>(&ar);
        Node& cameraNode = arCamera(w);
        if (noAr)
            w->createNode("NoAR").addComponent<NoARPlease>();
        ar.recognise("t-1", "Affiche");
        ar.found();
        // The position has to differ from where the camera node rests without tracking, otherwise
        // the comparison below would also be true in the scene without AR.
        ar.setPose(Pose{{3, 20, -2}, Quaternion::Euler(90, 180, 0)});
        w.step(4);
        const auto* feed = cameraNode.getComponent<ArCameraFeed>();
        EXPECT_EQ(cameraNode.getComponent<ArSession>()->enabled(), !noAr);
        EXPECT_EQ(feed->enabled(), !noAr);
        EXPECT_EQ(cameraNode.getComponent<ArInitializationErrorHandler>()->enabled(), !noAr);
        // The camera follows the tracked pose and shows the camera picture only with AR.
        EXPECT_EQ(cameraNode.transform().position() == Vector3(3, 20, -2), !noAr);
        // 32 is the picture width given to the simulated platform above. The picture is
        // dereferenced in both cases, so the feed must hold one even when switched off, of some
        // other width.
        EXPECT_EQ(feed->picture()->width() == 32, !noAr);
    }
}

TEST(ArInitializationErrorHandler, AnAbsentCameraIsSaidOnceOnScreenAndInTheLog) {
    TestWorld w;
    VisionArPlatform::Options options;
    // The start failure depends on this folder not existing in the temporary directory.
    options.camera =
        "dir:" + (std::filesystem::temp_directory_path() / "korvel-no-such-folder").string();
    VisionArPlatform ar(options);
    w->setService<ArPlatform>(&ar);
    Node& cameraNode = arCamera(w);
    w.step(3);
    auto* handler = cameraNode.getComponent<ArInitializationErrorHandler>();
    ASSERT_TRUE(handler->shown());
    // Each call recounts the whole log, so the result is cumulative: 1 after three steps and still
    // 1 after six means that the later steps added no failure line.
    auto failures = [&w] {
        int n = 0;
        for (const auto& line : w.log().lines())
            n += line.level == log::Level::Error &&
                 line.message.find("AR platform failed to start") != std::string::npos;
        return n;
    };
    EXPECT_EQ(failures(), 1);
    Node* message = cameraNode.find("ARInitializationError/Text");
    // A fatal check, because the next statement dereferences the node.
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->getComponent<Label>()->text().find("La caméra n'a pas pu démarrer"),
              std::string::npos);
    w.step(3);
    EXPECT_EQ(failures(), 1) << "said once";
}

}  // namespace
}  // namespace korvel::testing
