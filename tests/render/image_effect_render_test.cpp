/*
 * Runs image effects on a camera's finished picture and reads the result back. A small effect
 * component passes the picture through whichever material a test gives it, and also keeps the
 * depth texture it was handed. One test uses a shader written here, the other the deferred fog,
 * which needs the depth and the frustum corners.
 */
#include <gtest/gtest.h>

#include "effects/effect_shaders.h"
#include "engine/render/graphics.h"
#include "engine/render/image_effect.h"
#include "engine/render/shader.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

// Draws the picture through a material, giving it the far plane's corners as the fog wants them.
class MaterialEffect : public Cloneable<MaterialEffect, ImageEffect> {
  public:
    // Must be set before the first render, since the effect dereferences it without a check.
    std::shared_ptr<Material> material;
    // Borrowed from the engine, and null until the effect has run once.
    const RenderTexture* depthSeen = nullptr;

    void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                       const ImageEffectContext& context) override {
        const auto& c = context.frustumCorners;  // bottom-left, top-left, top-right, bottom-right
        // Reorders the corners to bottom-left, bottom-right, top-left, top-right, so that an index
        // is 1 for right plus 2 for top: the top-right corner, c[2], lands at 3.
        material->setVectorArray("_FrustumCorners", {{c[0].x, c[0].y, c[0].z, 0},
                                                     {c[3].x, c[3].y, c[3].z, 0},
                                                     {c[1].x, c[1].y, c[1].z, 0},
                                                     {c[2].x, c[2].y, c[2].z, 0}});
        depthSeen = context.depthTexture;
        context.blit(source, destination, *material);
    }
};

using ImageEffectRender = RenderTest;

TEST_F(ImageEffectRender, EffectProgramRunsOnTheCameraPicture) {
    // The shader's description goes to the world and its program to the renderer under the same
    // name, both before the material looks that name up.
    world().shaders().registerShader({"Test/Invert", 4000, false, false});
    renderer_->programs().add("Test/Invert", R"(
uniform sampler2D _MainTex;
void main() { vec4 c = texture(_MainTex, v_Uv); fragColor = vec4(1.0 - c.rgb, 1.0); }
)");
    Camera& camera = addOrthoCamera("cam", 1.0f, Color::blue());
    addQuad("quad", colorMaterial(Color::red()));
    auto& effect = camera.node().addComponent<MaterialEffect>();
    effect.material = std::make_shared<Material>(world().shaders(), "Test/Invert");
    render();
    // Red turns to cyan and the blue background to yellow, so the effect covers the whole picture
    // and not just the quad.
    expectColor(pixel(32, 24), {0, 255, 255, 255});
    expectColor(pixel(2, 2), {255, 255, 0, 255});
    // A disabled effect leaves the picture as drawn.
    effect.setEnabled(false);
    render();
    expectColor(pixel(32, 24), {255, 0, 0, 255});
}

TEST_F(ImageEffectRender, DeferredFogThickensWithDistanceAndLeavesTheBackgroundClear) {
    world().renderSettings().fogMode = FogMode::Linear;
    world().renderSettings().fogStartDistance = 0.0f;
    world().renderSettings().fogEndDistance = 20.0f;
    world().renderSettings().fogColor = Color::red();
    Node& cameraNode = world().createNode("cam");
    // Puts the camera ten units in front of the wall, which stands at the origin.
    cameraNode.transform().setPosition({0, 0, -10});
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::blue();
    camera.farClipPlane = 100.0f;
    addQuad("wall", colorMaterial(Color::white()), {}, 2.0f);
    auto& effect = cameraNode.addComponent<MaterialEffect>();
    effect.material =
        std::make_shared<Material>(effectShader(world().shaders(), kDeferredFogShader));
    render();
    // Ten units away on a fog that ends at twenty: half fog, half wall.
    expectColor(pixel(32, 24), {255, 128, 128, 255}, 6);
    // The corner lies outside the wall. Nothing is drawn there, so it keeps the clear colour
    // instead of turning into full fog.
    expectColor(pixel(1, 1), {0, 0, 255, 255});
    ASSERT_NE(effect.depthSeen, nullptr);
    // Depth is stored row by row, and this is the pixel at column 32 of row 24. The value is
    // linear, the distance over the far plane: 10 / 100 = 0.1.
    const float wallDepth = effect.depthSeen->depthData()[24 * kWidth + 32];
    EXPECT_NEAR(wallDepth, 10.0f / 100.0f, 0.002f);
}

}  // namespace
}  // namespace korvel::testing
