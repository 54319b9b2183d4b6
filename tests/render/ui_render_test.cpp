/*
 * Draws canvases through the UI pass and checks the screen's pixels. The fixture adds that pass to
 * the renderer, clears the scene to white and makes a canvas, under which add() places rectangles
 * in pixels from the bottom left. Tests then attach images, masks or labels, render, and sample
 * points where drawing order, clipping, blending or glyph shapes would show a wrong result. One
 * font object is shared by the pass and the tests, so text can be checked against the metrics it
 * was drawn with.
 */
#include <gtest/gtest.h>

#include "engine/render/sprite.h"
#include "engine/render/texture2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_ui_pass.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

// An overlay canvas over a white screen; rectangles are placed in screen pixels.
class UiRender : public RenderTest {
  protected:
    void SetUp() override {
        // The base setup comes first because it creates the renderer that the pass is added to and
        // sizes the screen.
        RenderTest::SetUp();
        font_ = std::make_shared<FreeTypeFont>();
        renderer_->addOverlayPass(std::make_shared<GlUiPass>(font_));
        addOrthoCamera("cam", 1.0f, Color::white());
        canvasNode_ = &world().createNode("Canvas");
        canvasNode_->addComponent<RectTransform>();
        canvas_ = &canvasNode_->addComponent<Canvas>();
    }

    // With anchors and pivot all at the lower left corner, the anchored position is the offset
    // between the lower left corners of parent and node. A rectangle under another node is
    // therefore relative to that node, not to the screen; without a parent it goes under the
    // fixture's canvas.
    Node& add(const std::string& name, Rect pixels, Node* parent = nullptr) {
        Node& node = world().createNode(name, parent ? parent : canvasNode_);
        auto& rect = node.addComponent<RectTransform>();
        rect.setAnchors({0, 0}, {0, 0});
        rect.setPivot({0, 0});
        rect.setSizeDelta({pixels.width, pixels.height});
        rect.setAnchoredPosition({pixels.x, pixels.y});
        return node;
    }
    Image& addImage(const std::string& name, Rect pixels, Color color, Node* parent = nullptr) {
        auto& image = add(name, pixels, parent).addComponent<Image>();
        image.color = color;
        return image;
    }
    // Counts pixels with red below 100 in a box whose x1 and y1 are exclusive. Red alone is enough
    // for black text on white; blue or green areas would count as dark too.
    int darkPixels(int x0, int y0, int x1, int y1) const {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                dark += pixel(x, y).r < 100 ? 1 : 0;
        return dark;
    }

    std::shared_ptr<FreeTypeFont> font_;
    Node* canvasNode_ = nullptr;
    Canvas* canvas_ = nullptr;
};

TEST_F(UiRender, ImagesDrawInTreeOrderOverTheScene) {
    addQuad("scene quad", colorMaterial(Color::blue()), {}, 2.0f);
    addImage("below", Rect(0, 0, 40, 40), Color::red());
    // Overlaps the red image in x 20..39, y 20..39, so (30, 30) shows which one came last. (50, 5)
    // lies in neither and shows the scene.
    addImage("above", Rect(20, 20, 40, 20), Color::green());
    render();
    expectColor(pixel(5, 5), {255, 0, 0, 255});
    expectColor(pixel(30, 30), {0, 255, 0, 255});
    expectColor(pixel(50, 5), {0, 0, 255, 255});
}

TEST_F(UiRender, HigherSortingOrderCanvasDrawsOnTop) {
    Node& otherNode = world().createNode("Other canvas");
    otherNode.addComponent<RectTransform>();
    otherNode.addComponent<Canvas>().sortingOrder = 5;
    // Made first, but its canvas sorts above the fixture's.
    Node& top = world().createNode("top", &otherNode);
    auto& rect = top.addComponent<RectTransform>();
    // Anchors at opposite corners with no size delta stretch the image over its whole canvas, so
    // it competes with the red one for every pixel.
    rect.setAnchors({0, 0}, {1, 1});
    rect.setSizeDelta({0, 0});
    top.addComponent<Image>().color = Color::green();
    addImage("bottom", Rect(0, 0, 64, 48), Color::red());
    render();
    expectColor(pixel(32, 24), {0, 255, 0, 255});
}

TEST_F(UiRender, WorldSpaceCanvasLiesInTheSceneDepthTested) {
    // Switches the fixture's overlay canvas off, leaving the world canvas as the one UI drawn.
    canvas_->setEnabled(false);
    Node& node = world().createNode("World canvas");
    auto& rect = node.addComponent<RectTransform>();
    rect.setSizeDelta({1, 1});  // one world unit square at the origin
    auto& worldCanvas = node.addComponent<Canvas>();
    worldCanvas.renderMode = CanvasRenderMode::WorldSpace;
    Node& child = world().createNode("panel", &node);
    auto& childRect = child.addComponent<RectTransform>();
    childRect.setAnchors({0, 0}, {1, 1});
    childRect.setSizeDelta({0, 0});
    child.addComponent<Image>().color = Color::red();
    // A nearer quad hides the left half: the canvas lies in the scene, depth-tested.
    addQuad("in front", colorMaterial(Color::green()), {-0.5f, 0, -1}, 1.0f);
    // At 24 pixels a unit the panel covers x 20..43 and the nearer quad x 8..31. So x = 28 lies in
    // both and must be green, x = 36 in the panel alone, and row 40 is above both.
    render();
    expectColor(pixel(36, 24), {255, 0, 0, 255});
    expectColor(pixel(28, 24), {0, 255, 0, 255});
    expectColor(pixel(32, 40), {255, 255, 255, 255});
}

TEST_F(UiRender, RawImageShowsItsTextureAndUvRect) {
    auto texture = std::make_shared<Texture2D>(2, 1);
    texture->filterMode = FilterMode::Point;
    texture->setPixel(0, 0, Color::red());
    texture->setPixel(1, 0, Color::blue());
    texture->apply();
    auto& raw = add("raw", Rect(0, 0, 32, 16)).addComponent<RawImage>();
    raw.texture = texture;
    // Starts at u = 0.5 and is 0.5 wide. With the full texture x = 2 would be red, so both ends
    // are sampled.
    raw.uvRect = Rect(0.5f, 0, 0.5f, 1);  // the blue half only
    render();
    expectColor(pixel(2, 8), {0, 0, 255, 255});
    expectColor(pixel(30, 8), {0, 0, 255, 255});
}

TEST_F(UiRender, FilledImageAndCanvasGroupAlpha) {
    auto& filled = addImage("filled", Rect(0, 0, 40, 10), Color::red());
    filled.type = ImageType::Filled;
    // Half of 40 pixels: x = 10 is inside the filled 20 and x = 30 beyond them, where the white
    // screen shows.
    filled.fillAmount = 0.5f;
    Image& faded = addImage("faded", Rect(0, 20, 40, 10), Color::black());
    // The image's own colour is opaque black; the group's 0.5 alone lets half of the white
    // through, giving 128.
    faded.node().addComponent<CanvasGroup>().alpha = 0.5f;
    render();
    expectColor(pixel(10, 5), {255, 0, 0, 255});
    expectColor(pixel(30, 5), {255, 255, 255, 255});
    expectColor(pixel(10, 25), {128, 128, 128, 255});
}

TEST_F(UiRender, MaskClipsWhatLiesBelowItToItsRectangle) {
    Image& frame = addImage("frame", Rect(10, 10, 20, 20), Color::blue());
    // The frame's blue is not drawn, yet its rectangle, x and y 10..29, still clips its children.
    frame.node().addComponent<Mask>().showMaskGraphic = false;
    // Relative to the frame at (10, 10), this starts at screen (0, 0) and is 60 wide and high.
    // Unclipped it would turn both (5, 5) and (35, 35) red.
    addImage("content", Rect(-10, -10, 60, 60), Color::red(), &frame.node());
    addImage("sibling after", Rect(40, 0, 10, 10), Color::green());
    render();
    expectColor(pixel(20, 20), {255, 0, 0, 255});
    expectColor(pixel(5, 5), {255, 255, 255, 255});
    expectColor(pixel(35, 35), {255, 255, 255, 255});
    // The stencil level is back at the canvas's once the mask's subtree is done.
    expectColor(pixel(45, 5), {0, 255, 0, 255});
}

TEST_F(UiRender, LabelGlyphsAreDarkWhereTheLettersAre) {
    // The test gives the label no font of its own; it must have the pass's font once the frame is
    // drawn.
    auto& label = add("label", Rect(0, 0, 64, 48)).addComponent<Label>();
    label.setText("I");
    label.fontSize = 40;
    label.color = Color::black();
    label.alignment = TextAnchor::MiddleCenter;
    render();
    // The stem of the I runs down the middle; left and right of it stays white.
    EXPECT_LT(pixel(32, 24).r, 80);
    EXPECT_GT(pixel(20, 24).r, 240);
    EXPECT_GT(pixel(44, 24).r, 240);
    // Layout used the real font's metrics, not the fixed-advance stand-in.
    EXPECT_EQ(label.font.get(), font_.get());
}

TEST_F(UiRender, WiderTextCoversMorePixels) {
    auto& label = add("label", Rect(0, 0, 64, 48)).addComponent<Label>();
    label.fontSize = 20;
    label.color = Color::black();
    label.setText(".");
    render();
    const int dot = darkPixels(0, 0, 64, 48);
    // The same label is reused, so the second count also depends on the new text being laid out
    // and drawn again.
    label.setText("WW");
    render();
    const int ww = darkPixels(0, 0, 64, 48);
    EXPECT_GT(dot, 0);
    // The factor 5 is a loose bound, so the test does not hang on exact glyph shapes.
    EXPECT_GT(ww, dot * 5);
}

TEST_F(UiRender, RichTextColoursEachRun) {
    auto& label = add("label", Rect(0, 0, 64, 48)).addComponent<Label>();
    label.setText(
        "<color=red>\xe2\x96\x88</color><color=blue>\xe2\x96\x88</color>");  // full blocks
    label.fontSize = 30;
    label.alignment = TextAnchor::MiddleLeft;
    render();
    // Size and style must match the label's, since the sample points come from this advance: the
    // first block's middle is at 0.5 advances, the second's at 1.5. The text starts at x = 0
    // because it is aligned left in a label as wide as the screen.
    const float advance = font_->advance(U'\u2588', 30, false, false);
    expectColor(pixel(static_cast<int>(advance * 0.5f), 24), {255, 0, 0, 255}, 40);
    expectColor(pixel(static_cast<int>(advance * 1.5f), 24), {0, 0, 255, 255}, 40);
}

}  // namespace
}  // namespace korvel::testing
