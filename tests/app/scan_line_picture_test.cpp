// The scan line as korvel draws it over the camera picture on the AR screen, headless at
// 1280 × 720.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app_services.h"
#include "app/ar_camera_feed.h"
#include "app/command_line.h"
#include "app/scene_builder.h"
#include "app/temp_folder.h"
#include "ar/content_manager2.h"
#include "ar/scan_line.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Rgb {
    int r, g, b;
};

TEST(ScanLinePicture, AtTwoSecondsAThinGlowingLineCrossesTheMiddleOverTheCameraPicture) {
    TempFolder folder("korvel-scan-line");
    TestHttpServer server;
    AppOptions options;
    options.headless = true;
    options.width = kWidth;
    options.height = kHeight;
    options.fixedStep = 1.0 / 30.0;
    options.dataDir = folder.path() / "data";
    options.cacheDir = folder.path() / "cache";
    options.configDir = folder.path() / "config";
    options.contactsDir = folder.path() / "contacts";

    EglHeadlessContext context;
    GlOffscreenSurface surface(kWidth, kHeight);
    World world;
    world.screen().setSize(kWidth, kHeight);
    AppServices services(world, options, server.baseUrl());
    {
        GlRenderer renderer;
        renderer.setFont(std::make_shared<FreeTypeFont>());
        buildArScene(world, SceneContext{options, services});
        attachCameraFeed(world);
        auto* manager = world.sceneRoot().getComponentInChildren<ContentManager2>(true);
        ASSERT_NE(manager, nullptr);
        ScanLine& line = *manager->scanLine;
        auto* lineRenderer = line.getComponent<MeshRenderer>();
        ASSERT_TRUE(lineRenderer && lineRenderer->enabled()) << "the line shows while scanning";
        // Two seconds of frames from the sweep's start.
        line.ResetAnimation();
        while (world.time().time() < 2.0 - 1e-6)
            world.step(static_cast<float>(options.fixedStep));
        renderer.render(world, surface.framebuffer(), kWidth, kHeight);
        const auto withLine = readFramebufferPixels(surface.framebuffer(), kWidth, kHeight);
        lineRenderer->setEnabled(false);
        renderer.render(world, surface.framebuffer(), kWidth, kHeight);
        const auto picture = readFramebufferPixels(surface.framebuffer(), kWidth, kHeight);
        lineRenderer->setEnabled(true);

        // Rows are counted from the top; the framebuffer holds them bottom first.
        auto at = [](const std::vector<std::uint8_t>& px, int x, int row) {
            const std::uint8_t* p =
                &px[(static_cast<std::size_t>(kHeight - 1 - row) * kWidth + x) * 4];
            return Rgb{p[0], p[1], p[2]};
        };
        auto change = [&](int x, int row) {
            const Rgb a = at(withLine, x, row);
            const Rgb b = at(picture, x, row);
            return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        };
        // The sweep's share when this frame placed the line: the time before the frame.
        const float u = (line.mTime - static_cast<float>(options.fixedStep)) / line.mScanDuration;
        ASSERT_TRUE(line.mMovingDown);
        const int expectedRow = static_cast<int>(std::lround(u * kHeight));
        // The row the line changed most in the middle column is its core.
        int coreRow = 0;
        int most = -1;
        for (int row = 0; row < kHeight; ++row) {
            if (change(kWidth / 2, row) > most) {
                most = change(kWidth / 2, row);
                coreRow = row;
            }
        }
        EXPECT_NEAR(coreRow, expectedRow, 3);
        const Rgb core = at(withLine, kWidth / 2, coreRow);
        EXPECT_GT(core.g, 200) << "a bright green core";
        // Full width: the core crosses the first and the last column too.
        for (int x : {0, kWidth / 4, kWidth - 1})
            EXPECT_GT(at(withLine, x, coreRow).g, 200) << "column " << x;
        // Thin, with a glow: the line leaves most of the picture as it was, and its edges let
        // the picture through blended with its colour.
        int changedRows = 0;
        for (int row = 0; row < kHeight; ++row)
            changedRows += change(kWidth / 2, row) > 6;
        EXPECT_GT(changedRows, 6) << "a glow on either side of the core";
        EXPECT_LT(changedRows, 48) << "a thin line";
        bool blended = false;
        for (int row = coreRow - 24; row <= coreRow + 24; ++row) {
            const int c = change(kWidth / 2, row);
            const Rgb seen = at(withLine, kWidth / 2, row);
            const Rgb behind = at(picture, kWidth / 2, row);
            // Between the picture and the line: changed, yet not the core's colour.
            blended =
                blended || (c > 6 && std::abs(seen.r - core.r) + std::abs(seen.b - core.b) > 40 &&
                            std::abs(seen.r - behind.r) < 120);
        }
        EXPECT_TRUE(blended) << "the picture shows through the line's edges";
        for (int row : {0, kHeight / 4, kHeight - 1})
            EXPECT_EQ(change(kWidth / 2, row), 0) << "row " << row << " is the camera picture";
        world.notifyApplicationQuit();
        std::vector<Node*> top;
        for (const auto& child : world.sceneRoot().children())
            top.push_back(child.get());
        for (Node* node : top)
            world.destroyImmediate(*node);
    }
}

}  // namespace
}  // namespace korvel::testing
