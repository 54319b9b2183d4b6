/*
 * Draws a world with one plain blue camera into an offscreen surface and reads the pixels back,
 * first with the stats overlay hidden, then with it visible. The background's red is about 51, so
 * textPixels cannot take it for yellow and what it counts comes from the overlay.
 */
#include <gtest/gtest.h>

#include "app/stats_overlay.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {
namespace {

// Pixels of the overlay's corner that are its yellow text.
int textPixels(const std::vector<std::uint8_t>& rgba, int width, int height) {
    int count = 0;
    // Pixel rows come bottom first, so the last 60 rows are the top of the picture: rows 140 to
    // 199 for a height of 200. The picture must be at least 300 wide and 60 high.
    for (int y = height - 60; y < height; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            count += p[0] > 200 && p[1] > 200 && p[2] < 200 ? 1 : 0;
        }
    return count;
}

TEST(StatsOverlay, ShowsItsLinesOnlyWhenVisible) {
    constexpr int kWidth = 400;
    constexpr int kHeight = 200;
    EglHeadlessContext context;
    GlOffscreenSurface surface(kWidth, kHeight);
    World world;
    world.screen().setSize(kWidth, kHeight);
    Node& cameraNode = world.createNode("camera");
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color(0.2f, 0.4f, 0.8f);
    GlRenderer renderer;
    auto overlay = std::make_shared<StatsOverlay>(std::make_shared<FreeTypeFont>());
    renderer.addOverlayPass(overlay);
    overlay->frameTook(0.016);

    world.step(0.016f);
    renderer.render(world, surface.framebuffer(), kWidth, kHeight);
    EXPECT_EQ(
        textPixels(readFramebufferPixels(surface.framebuffer(), kWidth, kHeight), kWidth, kHeight),
        0);
    overlay->visible = true;
    renderer.render(world, surface.framebuffer(), kWidth, kHeight);
    const auto shown = readFramebufferPixels(surface.framebuffer(), kWidth, kHeight);
    EXPECT_GT(textPixels(shown, kWidth, kHeight), 100);
    // The box darkens the picture behind the text; the rest of the screen is left alone.
    const std::uint8_t* corner = &shown[(static_cast<std::size_t>(kHeight - 2) * kWidth + 340) * 4];
    // Column 340 lies to the right of the columns textPixels counts. Uncovered, its blue would be
    // 0.8 × 255 = 204.
    EXPECT_LT(corner[2], 120);
    const std::uint8_t* free = &shown[(static_cast<std::size_t>(10) * kWidth + 390) * 4];
    // Near the bottom right corner the blue is still 204, give or take rounding.
    EXPECT_NEAR(free[2], 204, 2);
    EXPECT_EQ(renderer.glErrors(), 0u);
}

}  // namespace
}  // namespace korvel
