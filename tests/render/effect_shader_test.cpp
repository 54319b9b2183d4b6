/*
 * Draws one quad with each of three effect shaders and reads pixels on both sides of the border
 * that the effect should make. Inputs are kept flat, with plain colours, uniform noise and white
 * ambient light where it is set, so that the expected colours are exact and no light has to be
 * placed.
 */
#include <gtest/gtest.h>

#include "effects/effect_shaders.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

using EffectShader = RenderTest;

std::shared_ptr<Texture2D> halves(Color left, Color right) {
    auto t = std::make_shared<Texture2D>(2, 1);
    // With smooth filtering the two texels would blend across the quad, and a sample would match
    // neither colour.
    t->filterMode = FilterMode::Point;
    t->setPixel(0, 0, left);
    t->setPixel(1, 0, right);
    t->apply();
    return t;
}

TEST_F(EffectShader, ChromaKeyMakesTheKeyColourTransparent) {
    addOrthoCamera("cam", 0.5f, Color::blue());
    auto material = std::make_shared<Material>(effectShader(world().shaders(), kChromaKeyShader));
    ASSERT_EQ(material->shader()->name(), kChromaKeyShader);
    material->setMainTexture(halves(Color::green(), Color::red()));
    material->setColor("_keyingColor", Color::green());
    material->setFloat("_thresh", 0.3f);
    addQuad("video", material);
    render();
    // Columns 20 and 44 lie 12 pixels either side of the centre, one in each half of the texture.
    expectColor(pixel(20, 24), {0, 0, 255, 255});  // keyed out: the background shows
    expectColor(pixel(44, 24), {255, 0, 0, 255});
}

TEST_F(EffectShader, ClippingPlaneHidesWhatLiesAboveItAndPaintsTheCut) {
    addOrthoCamera("cam", 1.0f, Color::black());
    auto material =
        std::make_shared<Material>(effectShader(world().shaders(), kClippingPlaneShader));
    material->setColor(Color::white());
    // The plane y = 0.2 facing up; a band 0.1 thick under it.
    material->setVector("_ClippingPlane", {0, 1, 0, -0.2f});
    // The height over the plane is y - 0.2. At y = 0.5 it is 0.3, so nothing shows; at 0.15 it is
    // -0.05, within the band; at -0.5 it is -0.7, below the band, where the model keeps its white.
    material->setColor("_ClippingColor", Color::red());
    material->setFloat("_ClippingColorWidth", 0.1f);
    world().renderSettings().ambientLight = Color::white();
    addQuad("model", material, {}, 2.0f);
    render();
    // y = 0.5 world is pixel row 36, y = 0.15 row 27.6, y = -0.5 row 12.
    expectColor(pixel(32, 36), {0, 0, 0, 255});
    expectColor(pixel(32, 27), {255, 0, 0, 255});
    expectColor(pixel(32, 12), {255, 255, 255, 255});
}

struct DissolveCase {
    float amount;
    bool topShown;
    bool bottomShown;
};

TEST_F(EffectShader, DissolveRevealsTheModelFromTheBottomUp) {
    const DissolveCase cases[] = {{1.0f, false, false}, {0.5f, false, true}, {0.0f, true, true}};
    addOrthoCamera("cam", 1.0f, Color::black());
    world().renderSettings().ambientLight = Color::white();
    auto material = std::make_shared<Material>(effectShader(world().shaders(), kDissolveShader));
    // One grey texel makes the noise equal everywhere, so it cannot make the border ragged.
    auto noise = std::make_shared<Texture2D>(1, 1);
    noise->setPixel(0, 0, Color::grey());
    noise->apply();
    material->setTexture("_Noise", noise);
    material->setFloat("_Noisefactor", 1.0f);
    material->setFloat("_Noisethickness", 0.0f);
    // The quad is two units high around the origin, so these bounds are its own edges.
    material->setFloat("_boundingboxbottom", -1.0f);
    material->setFloat("_boudingboxtop", 1.0f);
    addQuad("model", material, {}, 2.0f);
    for (const DissolveCase& c : cases) {
        material->setFloat("_Dissolveamout", c.amount);
        render();
        // Rows 44 and 4 lie near the top and bottom edges, at about y = 0.83 and -0.83. The
        // background is black, so a bright red channel means the model is shown.
        EXPECT_EQ(pixel(32, 44).r > 128, c.topShown) << c.amount;
        EXPECT_EQ(pixel(32, 4).r > 128, c.bottomShown) << c.amount;
    }
}

}  // namespace
}  // namespace korvel::testing
