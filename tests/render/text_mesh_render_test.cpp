#include <gtest/gtest.h>

#include "engine/render/text_mesh.h"
#include "platform/gl/freetype_font.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

class TextMeshRender : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderer_->setFont(std::make_shared<FreeTypeFont>());
        addOrthoCamera("cam", 1.0f, Color::white());
    }
    TextMesh& addText(const std::string& text, TextAnchor anchor) {
        auto& mesh = world().createNode("text").addComponent<TextMesh>();
        mesh.text = text;
        mesh.anchor = anchor;
        mesh.color = Color::black();
        mesh.characterSize = 1.5f;  // an em of 1.5 units: most of the 2-unit-high view
        return mesh;
    }
};

TEST_F(TextMeshRender, CentredLetterSitsOnItsNode) {
    addText("I", TextAnchor::MiddleCenter);
    render();
    EXPECT_LT(pixel(32, 24).r, 80);
    EXPECT_GT(pixel(18, 24).r, 240);
    EXPECT_GT(pixel(46, 24).r, 240);
}

TEST_F(TextMeshRender, AnchorPlacesTheBlockAroundTheNode) {
    // Upper left: the text hangs below and to the right of the node at the view's centre.
    addText("\xe2\x96\x88", TextAnchor::UpperLeft);  // a full block
    render();
    EXPECT_LT(pixel(40, 16).r, 80);
    EXPECT_GT(pixel(24, 16).r, 240);
    EXPECT_GT(pixel(40, 40).r, 240);
}

TEST_F(TextMeshRender, ColourTagsTintTheirCharacters) {
    addText("<color=red>\xe2\x96\x88</color>", TextAnchor::MiddleCenter);
    render();
    expectColor(pixel(32, 24), {255, 0, 0, 255}, 40);
}

}  // namespace
}  // namespace korvel::testing
