// The AR screen's camera session on the vision backend over a folder of camera pictures: the
// controller's pixel format at the start and through scripted pauses, and a camera that is gone
// when the application resumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ar/camera_session.h"
#include "ar/content_manager2.h"
#include "engine/render/camera.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/ar_script.h"
#include "platform/temp_folder.h"
#include "platform/vision/vision_ar_platform.h"
#include "scripting/script_runner.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// A camera folder of `count` flat pictures, each a shade of its own, and a camera that plays one
// picture a frame.
struct CameraFolder {
    TempFolder folder;
    explicit CameraFolder(int count) {
        std::filesystem::create_directories(camera());
        const PngJpegImageCodec codec;
        for (int i = 0; i < count; ++i) {
            // All four bytes of a pixel, alpha included, hold the same shade: picture 0 is 10,
            // picture 1 is 15 and picture 29 is 155. At most 50 pictures fit before the byte
            // wraps, as 10 + 49 × 5 = 255.
            std::vector<std::uint8_t> rgba(16 * 12 * 4, static_cast<std::uint8_t>(10 + i * 5));
            const auto png = codec.encodePng(16, 12, rgba);
            char name[32];
            // The padding with zeros makes the order of the names the order of the numbers:
            // frame002 sorts before frame010.
            std::snprintf(name, sizeof name, "frame%03d.png", i);
            std::ofstream(camera() / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
        }
    }
    std::filesystem::path camera() const { return folder / "camera"; }
    VisionArPlatform::Options options() const {
        return {"dir:" + camera().string(), folder.path(), {}, false};
    }
};

// The AR camera with its session and focus, and the controller, as the AR screen has them.
struct CameraSessionScene {
    // Builds the platform from the folder's options, so the pictures have to be written before the
    // scene is made.
    explicit CameraSessionScene(const CameraFolder& pictures) : w(0.1f), ar(pictures.options()) {
        // The world gets the address of the member ar, so the scene has to stay where it was
        // built. The service is set before any component is added.
        w->setService<ArPlatform>(&ar);
        Node& cameraNode = w->createNode("ARCamera");
        cameraNode.tag = "MainCamera";
        cameraNode.addComponent<Camera>();
        cameraNode.addComponent<ArSession>();
        cameraNode.addComponent<FocusManager>();
        // Points at a component that belongs to the world's node; the scene does not own it.
        manager = &w->createNode("ContentManager2").addComponent<ContentManager2>();
    }
    TestWorld w;
    VisionArPlatform ar;
    ContentManager2* manager = nullptr;
};

TEST(VisionCameraSession, TheFormatIsRegisteredAtTheStartAndFollowsTheScriptedPauses) {
    CameraFolder pictures(30);
    CameraSessionScene scene(pictures);
    const ScriptParseResult script = parseArScript("0.5 pause on\n1 pause off\n");
    ASSERT_TRUE(script.ok()) << script.error;
    // The runner applies the commands to the same platform object the world uses, so a scripted
    // pause reaches the session and the manager as a direct call would.
    scene.w->createNode("ScriptRunner")
        .addComponent<ScriptRunner>()
        .play(script.commands, scene.ar);
    auto& log = scene.w.log();
    scene.w.step(2);
    EXPECT_TRUE(log.contains("AR platform started"));
    EXPECT_TRUE(log.contains("Successfully registered pixel format RGB888"));
    EXPECT_TRUE(scene.manager->mFormatRegistered);
    EXPECT_EQ(scene.ar.focusMode(), FocusMode::FOCUS_MODE_CONTINUOUSAUTO);
    ASSERT_TRUE(scene.ar.cameraImage(CameraPixelFormat::RGB888));

    // Stepping ends as soon as the script's pause has arrived, with 20 as the limit. The assertion
    // after it separates a pause that never came from a wrong reaction to one.
    scene.w.stepUntil([&] { return scene.ar.paused(); }, 20);
    ASSERT_TRUE(scene.ar.paused());
    EXPECT_TRUE(log.contains("App was paused"));
    EXPECT_TRUE(log.contains("Unregistering camera pixel format RGB888"));
    // The manager's flag has to follow the pause; left set, it would claim a format that was just
    // unregistered.
    EXPECT_FALSE(scene.manager->mFormatRegistered);
    scene.w.step();
    EXPECT_FALSE(scene.ar.cameraImage(CameraPixelFormat::RGB888)) << "the camera is closed";

    scene.w.stepUntil([&] { return !scene.ar.paused(); }, 20);
    ASSERT_FALSE(scene.ar.paused());
    EXPECT_TRUE(log.contains("App was resumed"));
    EXPECT_TRUE(log.contains("Successfully registered camera pixel format RGB888"));
    EXPECT_TRUE(scene.manager->mFormatRegistered);
    scene.w.step();
    const auto picture = scene.ar.cameraImage(CameraPixelFormat::RGB888);
    ASSERT_TRUE(picture) << "the camera opened again";
    // Shade 10 belongs to picture 0, so the folder plays from its beginning after the pause and
    // does not go on where it stopped. PNG keeps the value exactly, which allows an equality
    // check.
    EXPECT_EQ(picture->pixels[0], 10) << "its first picture";
    // Covers the whole log, so a registration error at the start or during the pause would fail
    // here too.
    EXPECT_FALSE(log.contains(log::Level::Error, "register")) << log.text();
}

TEST(VisionCameraSession, ACameraGoneWhilePausedFailsTheRegistrationAndTheFramesGoOn) {
    CameraFolder pictures(30);
    CameraSessionScene scene(pictures);
    auto& log = scene.w.log();
    scene.w.step(2);
    ASSERT_TRUE(scene.manager->mFormatRegistered);
    // Paused by direct calls and not by a script, so that the folder can be removed between the
    // pause and the resume.
    scene.ar.pause(true);
    std::filesystem::remove_all(pictures.camera());
    scene.ar.pause(false);
    // No frame has been stepped since the resume: the failed registration and its errors come from
    // within pause(false) itself.
    EXPECT_FALSE(scene.manager->mFormatRegistered);
    EXPECT_TRUE(log.contains(log::Level::Error, "Failed to register camera pixel format RGB888"));
    EXPECT_TRUE(log.contains(log::Level::Error, "does not exist"));
    // The session keeps the reason as well, so it can be read without searching the log.
    EXPECT_NE(scene.ar.sessionError().find("does not exist"), std::string::npos);
    // The frames after the failure must run without a camera: there is still no picture, and
    // asking for the format again is refused.
    scene.w.step(5);
    EXPECT_FALSE(scene.ar.cameraImage(CameraPixelFormat::RGB888));
    EXPECT_FALSE(scene.ar.setFrameFormat(CameraPixelFormat::RGB888, true));
}

TEST(VisionCameraSession, ScriptedCameraMovesOnlyLogOnARealCamera) {
    CameraFolder pictures(10);
    CameraSessionScene scene(pictures);
    // Both commands are due at 0 s, so two steps are enough to reach them. The warnings number the
    // script's lines from 1.
    const ScriptParseResult script = parseArScript("0 recognise t-1 Affiche\n0 found\n");
    ASSERT_TRUE(script.ok()) << script.error;
    scene.w->createNode("ScriptRunner")
        .addComponent<ScriptRunner>()
        .play(script.commands, scene.ar);
    scene.w.step(2);
    EXPECT_TRUE(scene.w.log().contains(log::Level::Warning,
                                       "script line 1: this AR platform follows a real camera"));
    EXPECT_TRUE(scene.w.log().contains(log::Level::Warning, "script line 2"));
    // Neither "recognise" nor "found" may make a target tracked here; the commands leave nothing
    // but their warnings.
    EXPECT_TRUE(scene.ar.trackedTarget().empty());
}

}  // namespace
}  // namespace korvel::testing
