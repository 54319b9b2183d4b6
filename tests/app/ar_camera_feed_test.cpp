#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ar_camera_feed.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/gl/camera_background.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

TEST(ArCameraFeed, ShowsTheNewestCameraPictureUprightWithAMatchingFieldOfView) {
    TestWorld w;
    w->screen().setSize(1280, 720);
    SimulatedArPlatform ar({}, 64, 48);
    w->setService<ArPlatform>(&ar);
    Node& cameraNode = w->createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    auto& camera = cameraNode.addComponent<Camera>();
    cameraNode.addComponent<ArSession>();
    attachCameraFeed(w.world());
    auto* feed = cameraNode.getComponent<ArCameraFeed>();
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(cameraNode.getComponent<CameraBackground>()->texture, feed->picture());

    ar.recognise("t-1", "Affiche");
    ar.found();
    w.step(3);
    const auto image = ar.cameraImage(CameraPixelFormat::RGB888);
    ASSERT_TRUE(image != nullptr);
    const auto& picture = *feed->picture();
    ASSERT_EQ(picture.width(), 64);
    ASSERT_EQ(picture.height(), 48);
    // The camera picture (48 x 64) turned a quarter clockwise is the upright view: the view's
    // pixel (x, y), y from the top, is the picture's column y of row 63 - x; the texture holds
    // its rows bottom first.
    ASSERT_EQ(image->width, 48);
    ASSERT_EQ(image->height, 64);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p =
                &image->pixels[static_cast<std::size_t>(63 - x) * image->stride + y * 3];
            const Color shown = picture.getPixel(x, 47 - y);
            wrong += std::fabs(shown.r * 255.0f - p[0]) > 0.6f ||
                     std::fabs(shown.g * 255.0f - p[1]) > 0.6f ||
                     std::fabs(shown.b * 255.0f - p[2]) > 0.6f;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(camera.fieldOfView,
                CameraBackground::fieldOfView(ar.fieldOfView(), 64.0f / 48.0f, 1280.0f / 720.0f),
                1e-4f);
}

// A still camera gives the same picture frame after frame: it is turned and uploaded once, and a
// camera that moves gives a new one, shown in the next frame.
TEST(ArCameraFeed, TurnsAndUploadsOnlyANewCameraPicture) {
    TestWorld w;
    w->screen().setSize(640, 480);
    SimulatedArPlatform ar({}, 64, 48);
    w->setService<ArPlatform>(&ar);
    Node& cameraNode = w->createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    cameraNode.addComponent<Camera>();
    cameraNode.addComponent<ArSession>();
    attachCameraFeed(w.world());
    auto* feed = cameraNode.getComponent<ArCameraFeed>();
    ASSERT_NE(feed, nullptr);
    w.step(3);
    const std::uint64_t shown = feed->picture()->version();
    const Color centre = feed->picture()->getPixel(32, 24);
    w.step(30);
    EXPECT_EQ(feed->picture()->version(), shown) << "the same picture uploaded again";

    Pose turned = SimulatedArPlatform::defaultPose();
    turned.rotation = Quaternion::Euler(-30, 0, 0);
    ar.setPose(turned);
    w.step();
    EXPECT_GT(feed->picture()->version(), shown);
    EXPECT_NE(feed->picture()->getPixel(32, 24), centre) << "the new picture is shown";
}

// On the AR screen's plane the picture fills the view's width, centred, and the main camera sees
// the scene as the camera did: a point of the poster projects onto the screen where the card
// reader, mapping the screen onto the upright picture, finds it in the camera's picture.
TEST(ArCameraFeed, OnItsPlaneThePictureFillsTheWidthAndTheSceneLinesUpWithIt) {
    const struct {
        int width;
        int height;
    } screens[] = {{540, 960}, {1280, 720}, {640, 480}};
    for (const auto& size : screens) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TestWorld w;
        w->screen().setSize(size.width, size.height);
        SimulatedArPlatform ar({}, 160, 120);
        w->setService<ArPlatform>(&ar);
        Node& cameraNode = w->createNode("ARCamera");
        cameraNode.tag = "MainCamera";
        auto& camera = cameraNode.addComponent<Camera>();
        cameraNode.addComponent<ArSession>();
        Node& plane = cameraNode.createChild("BackgroundPlane");
        plane.addComponent<MeshFilter>(Mesh::createQuad());
        plane.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Texture"));
        attachCameraFeed(w.world());
        ar.recognise("t-1", "Affiche");
        ar.found();
        w.step(3);
        ASSERT_TRUE(ar.cameraPose());

        const float viewAspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        const Vector3 scale = plane.transform().localScale();
        const Vector3 at = plane.transform().localPosition();
        const float visibleHeight =
            2.0f * at.z * std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
        EXPECT_NEAR(scale.x, visibleHeight * viewAspect, 1e-3f * scale.x);
        EXPECT_NEAR(scale.x / scale.y, 160.0f / 120.0f, 1e-4f);
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);

        const auto image = ar.cameraImage(CameraPixelFormat::RGB888);
        ASSERT_TRUE(image);
        // The test card's quadrant centres (it is 32 units wide, 24 deep, its top towards -z and
        // its left towards +x) and their colours.
        const struct {
            Vector3 point;
            std::uint8_t rgb[3];
        } quadrants[] = {{{8, 0, -6}, {220, 40, 40}},
                         {{-8, 0, -6}, {40, 180, 60}},
                         {{8, 0, 6}, {40, 80, 220}},
                         {{-8, 0, 6}, {240, 200, 40}}};
        const float W = 160.0f;
        const float H = 120.0f;
        for (const auto& q : quadrants) {
            const Vector3 s = camera.worldToScreenPoint(q.point);
            // The reader's mapping: the width fills the screen, the picture is centred.
            const float scaleX = W / static_cast<float>(size.width);
            const float visibleH = W / viewAspect;
            const float column = s.x * scaleX;
            const float row = H - ((H - visibleH) * 0.5f + s.y * visibleH / size.height);
            ASSERT_GE(column, 0.0f);
            ASSERT_LT(column, W);
            ASSERT_GE(row, 0.0f);
            ASSERT_LT(row, H);
            // The camera's picture holds the upright view turned a quarter counter-clockwise.
            const std::uint8_t* p =
                &image->pixels[static_cast<std::size_t>(159 - static_cast<int>(column)) *
                                   image->stride +
                               static_cast<std::size_t>(row) * 3];
            EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(q.rgb, q.rgb + 3))
                << "at " << column << ", " << row;
        }
    }
}

}  // namespace
}  // namespace korvel::testing
