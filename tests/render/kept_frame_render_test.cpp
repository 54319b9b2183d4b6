#include <gtest/gtest.h>

#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

constexpr int kOverlayLayer = 8;

struct MovingCase {
    const char* name;
    const char* moving;  // the node that moves in every frame
};

// A renderer that keeps the unchanged part of the frame draws, frame after frame, the same
// pixels as one that draws every frame in full.
class KeptFrameRender : public RenderTest, public ::testing::WithParamInterface<MovingCase> {
  protected:
    static std::shared_ptr<Material> glass(Color c) {
        auto m = std::make_shared<Material>("Unlit/Transparent");
        m->setColor(c);
        return m;
    }
};

TEST_P(KeptFrameRender, DrawsTheSamePixelsAsAFullDrawing) {
    // The scene camera: two opaque quads, then a sweeping line and a glass pane drawn after it
    // that lies partly behind the near quad (what is kept must keep its depth too).
    Camera& scene = addOrthoCamera("scene", 1.0f, Color::blue());
    scene.cullingMask = ~(1u << kOverlayLayer);
    Node& far = addQuad("far", colorMaterial(Color::red()), {-0.3f, 0, 2}, 1.2f);
    addQuad("near", colorMaterial(Color::green()), {0.5f, 0.2f, -1}, 0.8f);
    Node& line = addQuad("line", glass({1, 1, 1, 0.6f}), {0, 0.9f, 1});
    line.transform().setLocalScale({3, 0.2f, 1});
    addQuad("pane", glass({1, 1, 0, 0.5f}), {0.3f, -0.2f, 0}, 1.0f);
    // A second camera draws its own quad over the scene, keeping the colours under it.
    Camera& overlay = addOrthoCamera("overlay", 1.0f);
    overlay.clearFlags = CameraClearFlags::Depth;
    overlay.depth = 1;
    overlay.cullingMask = 1u << kOverlayLayer;
    Node& badge = addQuad("badge", glass({0, 1, 1, 0.7f}), {-0.8f, -0.6f, 0}, 0.5f);
    badge.layer = kOverlayLayer;

    Node& moving = GetParam().moving == std::string("line") ? line : badge;
    GlOffscreenSurface keptSurface(kWidth, kHeight);
    GlRenderer kept;
    kept.setKeepUnchangedPart(true);
    std::size_t fewerDraws = 0;
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Vector3 p = moving.transform().position();
        p.y -= 0.17f;
        moving.transform().setPosition(p);
        // What lies under the moving part changes now and then.
        if (frame == 5)
            far.getComponent<MeshRenderer>()->sharedMaterial()->setColor({1, 0, 1, 1});
        if (frame == 7)
            scene.backgroundColor = Color::black();
        world_.step();
        renderer_->render(world(), surface_->framebuffer(), kWidth, kHeight);
        kept.render(world(), keptSurface.framebuffer(), kWidth, kHeight);
        const auto full = readFramebufferPixels(surface_->framebuffer(), kWidth, kHeight);
        const auto fromKept = readFramebufferPixels(keptSurface.framebuffer(), kWidth, kHeight);
        EXPECT_EQ(fromKept, full);
        if (kept.lastFrame().drawCalls < renderer_->lastFrame().drawCalls)
            ++fewerDraws;
    }
    EXPECT_EQ(kept.glErrors(), 0u);
    // Frames 2-4 and 9 drew only what came after the kept part; the others drew it first, after
    // a change under the moving part (5, 7) and its next frame (6, 8).
    EXPECT_EQ(fewerDraws, 4u);
}

INSTANTIATE_TEST_SUITE_P(Moving, KeptFrameRender,
                         ::testing::Values(MovingCase{"SweepingLineInTheFirstCamera", "line"},
                                           MovingCase{"QuadOfTheLastCamera", "badge"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::testing
