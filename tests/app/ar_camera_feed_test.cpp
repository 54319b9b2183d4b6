#include <gtest/gtest.h>

#include "app/ar_camera_feed.h"
#include "engine/render/camera.h"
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
    ASSERT_TRUE(image.has_value());
    const auto& picture = *feed->picture();
    ASSERT_EQ(picture.width(), 64);
    ASSERT_EQ(picture.height(), 48);
    // The camera's top row is the texture's last (rows bottom first).
    for (int x = 0; x < 64; x += 7) {
        const Color top = picture.getPixel(x, 47);
        EXPECT_NEAR(top.r * 255.0f, image->pixels[x * 3], 0.6f);
        EXPECT_NEAR(top.g * 255.0f, image->pixels[x * 3 + 1], 0.6f);
        const Color bottom = picture.getPixel(x, 0);
        EXPECT_NEAR(bottom.b * 255.0f, image->pixels[47 * image->stride + x * 3 + 2], 0.6f);
    }
    EXPECT_NEAR(camera.fieldOfView,
                CameraBackground::fieldOfView(ar.fieldOfView(), 64.0f / 48.0f, 1280.0f / 720.0f),
                1e-4f);
}

}  // namespace
}  // namespace korvel::testing
