/*
 * Draws small scenes and checks a few pixels of each against colours worked out by hand. The cases
 * cover unlit, textured, lit and transparent materials, depth, sprites, skinning and what must
 * stay undrawn. Each test builds its scene, renders one frame through the shared fixture and
 * samples points well inside or outside the expected shapes, so that edge rounding does not
 * matter. Most scenes use the orthographic camera, where positions turn into pixels by simple
 * scaling.
 */
#include <gtest/gtest.h>

#include "engine/render/light.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

using SceneRender = RenderTest;

TEST_F(SceneRender, UnlitColourQuadCoversItsPixelsOnly) {
    addOrthoCamera("cam", 1.0f, Color::blue());
    addQuad("quad", colorMaterial(Color::red()));
    render();
    // The ortho view is 2 units high over 48 pixels: the unit quad covers the middle 24 rows.
    expectColor(pixel(32, 24), {255, 0, 0, 255});
    // Row 14 is still inside the quad's rows 12..35 and row 8 is below them; x = 2 lies left of
    // its columns 20..43.
    expectColor(pixel(32, 14), {255, 0, 0, 255});
    expectColor(pixel(32, 8), {0, 0, 255, 255});
    expectColor(pixel(2, 24), {0, 0, 255, 255});
}

TEST_F(SceneRender, TexturedQuadShowsTheTextureBottomRowFirst) {
    auto texture = std::make_shared<Texture2D>(2, 2);
    // Point filtering keeps the texels flat, so a sample shows one texel's colour and no mix with
    // its neighbours.
    texture->filterMode = FilterMode::Point;
    texture->setPixel(0, 0, Color::red());
    texture->setPixel(1, 0, Color::green());
    texture->setPixel(0, 1, Color::blue());
    texture->setPixel(1, 1, Color::white());
    texture->apply();
    auto material = std::make_shared<Material>("Unlit/Texture");
    material->setMainTexture(texture);
    // Size 0.5 makes the view 1 unit high, 48 pixels a unit: the quad spans x 8..55 and its texels
    // meet at x = 32, y = 24.
    addOrthoCamera("cam", 0.5f);
    addQuad("quad", material);
    render();
    // The quad fills the height; its left edge is at x = 32 - 24.
    expectColor(pixel(14, 6), {255, 0, 0, 255});
    expectColor(pixel(50, 6), {0, 255, 0, 255});
    expectColor(pixel(14, 42), {0, 0, 255, 255});
    expectColor(pixel(50, 42), {255, 255, 255, 255});
}

struct LightCase {
    const char* name;
    float intensity;
    Vector3 lightEuler;  // the light shines along its forward axis
    int expected;        // grey level of the lit face
};

class LitCube : public RenderTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(LitCube, FaceIsAmbientPlusDiffuse) {
    const LightCase& c = GetParam();
    world().renderSettings().ambientLight = {0.2f, 0.2f, 0.2f, 1};
    Node& lightNode = world().createNode("light");
    lightNode.transform().setEulerAngles(c.lightEuler);
    auto& light = lightNode.addComponent<Light>();
    light.intensity = c.intensity;

    Node& cameraNode = world().createNode("cam");
    // From z = -4 the camera sees the cube's face towards -z, which a light with zero angles,
    // shining along +z, meets head on.
    cameraNode.transform().setPosition({0, 0, -4});
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::black();

    Node& cube = world().createNode("cube");
    cube.addComponent<MeshFilter>(Mesh::createCube());
    cube.addComponent<MeshRenderer>(std::make_shared<Material>("Standard"));
    render();
    expectColor(pixel(32, 24), {c.expected, c.expected, c.expected, 255}, 4);
    expectColor(pixel(1, 1), {0, 0, 0, 255});
}

const LightCase kLightCases[] = {
    {"ambient_only", 0.0f, {0, 0, 0}, 51},
    {"head_on", 0.5f, {0, 0, 0}, 179},
    {"sixty_degrees", 0.5f, {0, 60, 0}, 115},
    {"from_behind", 1.0f, {0, 180, 0}, 51},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lights, LitCube, ::testing::ValuesIn(kLightCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneRender, TransparentQuadBlendsOverWhatIsBehind) {
    addOrthoCamera("cam", 1.0f, Color::blue());
    auto glass = std::make_shared<Material>("Unlit/Transparent");
    auto texture = std::make_shared<Texture2D>(1, 1);
    // Half-transparent red over blue: 0.5 * 255 is about 128 red, and the other half of the blue
    // stays.
    texture->setPixel(0, 0, {1, 0, 0, 0.5f});
    texture->apply();
    glass->setMainTexture(texture);
    addQuad("glass", glass);
    render();
    expectColor(pixel(32, 24), {128, 0, 127, 255});
}

TEST_F(SceneRender, NearerOpaqueGeometryHidesFartherWhateverTheOrder) {
    addOrthoCamera("cam");
    // The near quad is created first, so plain creation order without a depth test would leave red
    // at the centre. Row 4 is outside its rows 12..35 and shows the larger far quad.
    addQuad("near", colorMaterial(Color::green()), {0, 0, -1});
    addQuad("far", colorMaterial(Color::red()), {0, 0, 1}, 2.0f);
    render();
    expectColor(pixel(32, 24), {0, 255, 0, 255});
    expectColor(pixel(32, 4), {255, 0, 0, 255});
}

TEST_F(SceneRender, SpriteIsTintedAndFlipped) {
    auto texture = std::make_shared<Texture2D>(2, 1);
    texture->filterMode = FilterMode::Point;
    texture->setPixel(0, 0, Color::white());
    texture->setPixel(1, 0, Color::black());
    texture->apply();
    addOrthoCamera("cam", 1.0f, Color::blue());
    Node& node = world().createNode("sprite");
    auto& sprite = node.addComponent<SpriteRenderer>();
    // 2 x 1 pixels at 1 pixel a unit: 2 units wide, 1 high.
    sprite.sprite = Sprite::create(texture, Rect(0, 0, 2, 1), {0.5f, 0.5f}, 1.0f);
    // The sprite spans x 8..55. Flipped, its black texel is on the left, where the tint leaves it
    // black, and the white one on the right shows the tint itself.
    sprite.color = Color::yellow();
    sprite.flipX = true;
    render();
    expectColor(pixel(22, 24), {0, 0, 0, 255});
    expectColor(pixel(42, 24), {255, 235, 4, 255});
}

TEST_F(SceneRender, SkinnedMeshFollowsItsBone) {
    addOrthoCamera("cam", 1.0f, Color::blue());
    auto mesh = Mesh::createQuad();
    // Every vertex hangs on bone 0 with full weight, and with an identity bind pose the bone's
    // offset from the model moves the whole quad.
    mesh->boneWeights.assign(mesh->vertices.size(), BoneWeight{{0, 0, 0, 0}, {1, 0, 0, 0}});
    mesh->bindposes = {Matrix4x4::identity()};
    mesh->markChanged();
    Node& model = world().createNode("model");
    Node& bone = world().createNode("bone", &model);
    auto& skinned = model.addComponent<SkinnedMeshRenderer>();
    skinned.sharedMesh = mesh;
    skinned.setSharedMaterial(colorMaterial(Color::red()));
    skinned.setBones({&bone});
    bone.transform().setLocalPosition({0.75f, 0, 0});
    render();
    // The quad moved right with its bone: x 0.25 .. 1.25 world, pixels 38 .. 62.
    expectColor(pixel(50, 24), {255, 0, 0, 255});
    expectColor(pixel(32, 24), {0, 0, 255, 255});
}

TEST_F(SceneRender, InactiveNodesAndDisabledRenderersAreNotDrawn) {
    addOrthoCamera("cam", 1.0f, Color::blue());
    // One quad is switched off at its node, the other at its renderer. Both lie at the centre, so
    // either one drawn would hide the blue.
    addQuad("hidden", colorMaterial(Color::red())).setActive(false);
    addQuad("disabled", colorMaterial(Color::green()))
        .getComponent<MeshRenderer>()
        ->setEnabled(false);
    render();
    expectColor(pixel(32, 24), {0, 0, 255, 255});
}

}  // namespace
}  // namespace korvel::testing
