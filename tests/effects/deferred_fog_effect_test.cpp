/*
 * Runs the fog effect through a real camera in a test world and checks what it hands to the
 * renderer. The fixture passes itself as the blitter, so a material blit is recorded and paints
 * the destination green, while the source starts red and the destination black. The final colour
 * therefore tells a material blit from a plain copy or from no write at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/deferred_fog_effect.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/material_blitter.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// A 60-degree camera on a 16:9 screen whose far plane lies 100 away; material blits are
// recorded instead of drawn.
struct Fogged : MaterialBlitter {
    // Declared first because camera and fog refer to objects inside this world, and members are
    // initialised in declaration order.
    TestWorld w;
    Camera& camera = w->createNode("cam").addComponent<Camera>();
    DeferredFogEffect& fog = camera.node().addComponent<DeferredFogEffect>();
    RenderTexture source{8, 4};
    RenderTexture destination{8, 4};
    std::vector<const Material*> blits;

    Fogged() {
        w->screen().setSize(1280, 720);
        camera.fieldOfView = 60.0f;
        camera.farClipPlane = 100.0f;
        source.fill(Color::red());
        destination.fill(Color::black());
    }

    void blit(const Texture&, RenderTexture& to, const Material& material) override {
        blits.push_back(&material);
        to.fill(Color::green());
    }

    void applyEffects() { camera.applyImageEffects(source, destination, nullptr, this); }
};

TEST(DeferredFogEffect, TheShaderGetsTheFarCornersBottomLeftBottomRightTopLeftTopRight) {
    Fogged f;
    f.fog.deferredFog = f.w->shaders().registerShader({"Test/Fog", 4000, false, false});
    f.applyEffects();
    ASSERT_TRUE(f.fog.fogMaterial);
    EXPECT_EQ(f.fog.fogMaterial->shader(), f.fog.deferredFog);
    EXPECT_EQ(f.fog.deferredCamera.get(), &f.camera);
    const std::vector<Vector4>& corners = f.fog.fogMaterial->getVectorArray("_FrustumCorners");
    ASSERT_EQ(corners.size(), 4u);
    // At depth 100 half the height is 100 * tan(30°) = 57.735, and half the width is that times
    // 1280/720, about 102.64.
    const float x = 102.64f, y = 57.735f;
    const Vector4 expected[4] = {
        {-x, -y, 100, 0}, {x, -y, 100, 0}, {-x, y, 100, 0}, {x, y, 100, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(corners[i].x, expected[i].x, 0.01);
        EXPECT_NEAR(corners[i].y, expected[i].y, 0.01);
        EXPECT_NEAR(corners[i].z, expected[i].z, 0.01);
        EXPECT_EQ(corners[i].w, 0.0f);
    }
    ASSERT_EQ(f.blits.size(), 1u);
    EXPECT_EQ(f.blits[0], f.fog.fogMaterial.get());
    // The material is made once and kept.
    const Material* first = f.fog.fogMaterial.get();
    f.applyEffects();
    EXPECT_EQ(f.fog.fogMaterial.get(), first);
}

TEST(DeferredFogEffect, WithoutItsShaderThePictureIsPassedOnAndOneWarningSaid) {
    Fogged f;
    f.applyEffects();
    // The second pass is what gives the count below its meaning: a warning repeated for each
    // picture would make it 2.
    f.applyEffects();
    EXPECT_TRUE(f.blits.empty());
    // Red can only come from the source, since a material blit would have left green.
    EXPECT_EQ(f.destination.getPixel(3, 2), Color::red());
    int warnings = 0;
    for (const auto& line : f.w.log().lines())
        warnings += line.level == log::Level::Warning &&
                    line.message.find("has no fog shader") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace korvel::testing
