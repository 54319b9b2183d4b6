#include <gtest/gtest.h>

#include "effects/clipping_plane.h"
#include "effects/deferred_fog_effect.h"
#include "effects/effect_shaders.h"
#include "engine/render/shader.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

using EffectsRender = RenderTest;

// A lit white square two units high, cut by a plane at y = 0.2 facing up: above it nothing,
// a magenta band just under the cut, the model below.
TEST_F(EffectsRender, TheClippingPlaneCutsTheModelWithABandAlongTheCut) {
    addOrthoCamera("cam", 1.0f, Color::black());
    world().renderSettings().ambientLight = Color::white();
    auto material = std::make_shared<Material>("Standard");
    material->setColor(Color::white());
    Node& model = addQuad("model", material, {}, 2.0f);
    Node& planeNode = world().createNode("plane");
    planeNode.transform().setPosition({0, 0.2f, 0});
    auto& plane = planeNode.addComponent<ClippingPlane>();
    plane.setEnabled(false);
    plane.targetedNode = model;
    plane.clippingColor = {1, 0, 1, 1};
    plane.clippingWidth = 0.1f;
    plane.clippingShader = effectShader(world().shaders(), kClippingPlaneShader);
    ASSERT_NE(plane.clippingShader, nullptr);
    plane.setEnabled(true);
    render();
    // y = 0.5 world is pixel row 36, y = 0.15 row 27.6, y = -0.5 row 12.
    expectColor(pixel(32, 36), {0, 0, 0, 255});
    expectColor(pixel(32, 27), {255, 0, 255, 255});
    expectColor(pixel(32, 12), {255, 255, 255, 255});
    plane.setEnabled(false);
    render();
    expectColor(pixel(32, 36), {255, 255, 255, 255});
}

// Two white squares, one near and one far, under a linear fog of red from 0 to 40: the far one
// comes out near the fog colour, the near one stays white.
TEST_F(EffectsRender, TheDeferredFogTintsFarModelsAndLeavesNearOnes) {
    world().renderSettings().fogMode = FogMode::Linear;
    world().renderSettings().fogStartDistance = 0.0f;
    world().renderSettings().fogEndDistance = 40.0f;
    world().renderSettings().fogColor = Color::red();
    Node& cameraNode = world().createNode("cam");
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::blue();
    camera.farClipPlane = 100.0f;
    camera.nearClipPlane = 0.1f;
    addQuad("near", colorMaterial(Color::white()), {-0.1f, 0, 0.5f}, 0.2f);
    addQuad("far", colorMaterial(Color::white()), {15, 0, 38}, 20.0f);
    cameraNode.addComponent<DeferredFogEffect>().deferredFog =
        effectShader(world().shaders(), kDeferredFogShader);
    render();
    const Rgba nearPixel = pixel(20, 24);
    const Rgba farPixel = pixel(52, 24);
    EXPECT_GT(nearPixel.g, 240);
    EXPECT_GT(farPixel.r, 240);
    EXPECT_LT(farPixel.g, 30);
}

}  // namespace
}  // namespace korvel::testing
