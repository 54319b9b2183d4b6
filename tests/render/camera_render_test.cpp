/*
 * Renders small scenes and reads single pixels back to check how cameras compose a frame:
 * background picture, drawing order, layers, viewports and render textures. The fit tests call the
 * crop arithmetic directly, without drawing. Pixel rows count from the bottom, and the colours are
 * chosen so that a wrong crop or order shows as another colour at the sampled point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"
#include "platform/gl/camera_background.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

using CameraRender = RenderTest;

// 4:3 picture: left half red, right half blue, a green band along the top tenth.
std::shared_ptr<Texture2D> cameraPicture() {
    // Rows count upwards, so rows 27 to 29 are the top. The areas are flat, so a sample away from
    // their borders is not mixed with a neighbour's colour.
    auto t = std::make_shared<Texture2D>(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            t->setPixel(x, y, y >= 27 ? Color::green() : x < 20 ? Color::red() : Color::blue());
    t->apply();
    return t;
}

TEST_F(CameraRender, BackgroundFillsTheViewportCroppingWhatSticksOut) {
    world().screen().setSize(64, 36);  // 16:9: the picture's top and bottom are cropped
    Camera& camera = addOrthoCamera("ar camera");
    camera.node().addComponent<CameraBackground>().texture = cameraPicture();
    render();
    // Three quarters of the picture's 30 rows show, from 3.75 to 26.25. Green starts at row 27, so
    // even the top screen row, 35, must be red.
    expectColor(pixel(2, 18), {255, 0, 0, 255});
    expectColor(pixel(61, 18), {0, 0, 255, 255});
    // The green band lies in the cropped top eighth of the picture.
    expectColor(pixel(2, 35), {255, 0, 0, 255});
}

TEST_F(CameraRender, SceneIsDrawnOverTheBackground) {
    Camera& camera = addOrthoCamera("ar camera");
    camera.node().addComponent<CameraBackground>().texture = cameraPicture();
    addQuad("content", colorMaterial(Color::white()), {}, 0.5f);
    render();
    expectColor(pixel(32, 24), {255, 255, 255, 255});
    expectColor(pixel(2, 24), {255, 0, 0, 255});
}

// Aspects are width over height; `visible` is the part of the picture shown, in fractions of its
// size.
struct FitCase {
    float pictureAspect;
    float viewportAspect;
    Rect visible;
};

TEST(CameraBackgroundFit, VisiblePartKeepsThePictureProportions) {
    // A wider viewport crops the height: (4/3) / (16/9) = 0.75, centred by an offset of 0.125. A
    // narrower one crops the width: (2/3) / (4/3) = 0.5, with an offset of 0.25.
    const FitCase cases[] = {
        {4.0f / 3.0f, 4.0f / 3.0f, {0, 0, 1, 1}},
        {4.0f / 3.0f, 16.0f / 9.0f, {0, 0.125f, 1, 0.75f}},
        {4.0f / 3.0f, 2.0f / 3.0f, {0.25f, 0, 0.5f, 1}},
    };
    for (const FitCase& c : cases) {
        const Rect r = CameraBackground::visibleRect(c.pictureAspect, c.viewportAspect);
        EXPECT_NEAR(r.x, c.visible.x, 1e-5f);
        EXPECT_NEAR(r.y, c.visible.y, 1e-5f);
        EXPECT_NEAR(r.width, c.visible.width, 1e-5f);
        EXPECT_NEAR(r.height, c.visible.height, 1e-5f);
    }
}

TEST(CameraBackgroundFit, FieldOfViewShrinksWithTheCroppedHeight) {
    // Both viewports show the picture's full height, so the angle stays; cropping the width does
    // not touch it.
    EXPECT_NEAR(CameraBackground::fieldOfView(60, 4.0f / 3.0f, 4.0f / 3.0f), 60.0f, 1e-4f);
    EXPECT_NEAR(CameraBackground::fieldOfView(60, 4.0f / 3.0f, 2.0f / 3.0f), 60.0f, 1e-4f);
    // The crop scales the tangent of the half angle, not the angle: tan 30° = 0.577, times 0.75 is
    // 0.433, the tangent of 23.4°, so the result is about 46.8° and not 45°.
    const float expected =
        2.0f * std::atan(std::tan(30.0f * 3.14159265f / 180.0f) * 0.75f) * 180.0f / 3.14159265f;
    EXPECT_NEAR(CameraBackground::fieldOfView(60, 4.0f / 3.0f, 16.0f / 9.0f), expected, 1e-3f);
}

TEST_F(CameraRender, RenderTextureIsDrawnBeforeTheCamerasShowingIt) {
    auto target = std::make_shared<RenderTexture>(16, 16, 24);
    // Deeper than the screen camera, yet drawn first because the screen camera shows its picture.
    Camera& offscreen = addOrthoCamera("offscreen", 1.0f, Color::green());
    offscreen.depth = 5;
    offscreen.targetTexture = target;
    // The screen camera does not draw layer 3, so red on the screen can only have come through the
    // texture.
    offscreen.cullingMask = 1u << 3;
    addQuad("seen offscreen", colorMaterial(Color::red()), {}, 0.5f).layer = 3;

    Camera& screen = addOrthoCamera("screen", 1.0f, Color::black());
    screen.cullingMask = 1u << 0;
    auto shows = std::make_shared<Material>("Unlit/Texture");
    shows->setMainTexture(target);
    addQuad("monitor", shows, {}, 2.0f);
    render();
    // The monitor is as high as the view, and the red quad fills the middle half of the texture.
    // Row 24 therefore shows red, and row 3, near the bottom edge, the offscreen camera's green.
    expectColor(pixel(32, 24), {255, 0, 0, 255});
    expectColor(pixel(32, 3), {0, 255, 0, 255});
    // The engine reads the same picture from the texture's pixels.
    const Color centre = target->getPixel(8, 8);
    const Color corner = target->getPixel(0, 0);
    EXPECT_NEAR(centre.r, 1.0f, 0.02f);
    EXPECT_NEAR(corner.g, 1.0f, 0.02f);
}

TEST_F(CameraRender, CamerasDrawByIncreasingDepth) {
    // Made in reverse order: the overlay camera only clears depth, so its quad lands on top
    // even though it lies behind the first camera's.
    Camera& overlay = addOrthoCamera("overlay");
    overlay.depth = 1;
    overlay.clearFlags = CameraClearFlags::Depth;
    overlay.cullingMask = 1u << 1;
    addQuad("far overlay quad", colorMaterial(Color::green()), {0, 0, 5}, 0.5f).layer = 1;

    Camera& base = addOrthoCamera("base", 1.0f, Color::blue());
    base.depth = -1;
    base.cullingMask = 1u << 0;
    addQuad("near base quad", colorMaterial(Color::red()), {0, 0, -5}, 1.0f);
    render();
    // Both quads cover the centre. Row 14 is inside the red quad, which spans rows 12 to 36, but
    // outside the green one. The corner shows that the overlay kept the base camera's blue.
    expectColor(pixel(32, 24), {0, 255, 0, 255});
    expectColor(pixel(32, 14), {255, 0, 0, 255});
    expectColor(pixel(2, 2), {0, 0, 255, 255});
}

TEST_F(CameraRender, ViewportRectDrawsIntoItsPartOfTheScreen) {
    Camera& left = addOrthoCamera("left", 1.0f, Color::red());
    // In fractions of the screen: the halves meet in the middle, and each camera's clear must stay
    // inside its own half.
    left.rect = Rect(0, 0, 0.5f, 1);
    Camera& right = addOrthoCamera("right", 1.0f, Color::blue());
    right.rect = Rect(0.5f, 0, 0.5f, 1);
    render();
    expectColor(pixel(10, 24), {255, 0, 0, 255});
    expectColor(pixel(54, 24), {0, 0, 255, 255});
}

}  // namespace
}  // namespace korvel::testing
