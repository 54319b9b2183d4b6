/*
 * Checks how a Label turns marked-up text into lines and glyph boxes, and how a screen point is
 * traced back to a link. The test font gives all characters the same size, so expected positions
 * follow from counting characters. The tests change the label's text, alignment, rectangle or
 * flags and read the result at once, with no world step in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/font_metrics.h"
#include "engine/ui/label.h"
#include "engine_ui/ui_scene.h"

namespace korvel {
namespace {

using testing::OverlayScene;
using testing::RectLayout;
using testing::rectOf;

// Characters 10 pixels wide and lines 20 high at size 20.
std::shared_ptr<const FontMetrics> tenPixelFont() {
    return std::make_shared<FixedAdvanceFont>(0.5f, 1.0f);
}

struct LabelScene : OverlayScene {
    Label* label = nullptr;

    // A 100 x 100 label whose top-left corner is at the screen's top left.
    explicit LabelScene(const std::string& text) {
        Node& n = add("label", RectLayout{{0, 1}, {0, 1}, {0, 1}, {}, {100, 100}});
        label = &n.addComponent<Label>();
        label->font = tenPixelFont();
        label->fontSize = 20.0f;
        label->setText(text);
    }
    // An empty string stands for no link, so one string comparison covers both a hit and a miss.
    std::string linkAt(Vector2 p) const {
        const auto link = label->linkAt(p);
        return link ? link->id : "";
    }
};

TEST(Label, LinkAtFindsTheLinkUnderAScreenPoint) {
    LabelScene s("Go <link=site>here</link> now");
    // "Go here now": "here" spans x 30..70 of the first line (y 580..600).
    struct Probe {
        Vector2 at;
        const char* id;
    };
    // The probes fall inside the link, in the spaces on either side of it, below and above its
    // line, and outside the label altogether.
    const Probe probes[] = {
        {{35, 590}, "site"}, {{69, 581}, "site"}, {{25, 590}, ""}, {{75, 590}, ""},
        {{35, 570}, ""},     {{35, 601}, ""},     {{-5, 590}, ""}, {{1e30f, 1e30f}, ""},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(s.linkAt(p.at), p.id) << p.at.x << ", " << p.at.y;
    EXPECT_EQ(s.label->linkAt({35, 590})->text, "here");
}

TEST(Label, ALinkWrappedOverTwoLinesIsHitOnBoth) {
    LabelScene s("abcdef <link=long>ghi jklmnop</link>");
    // Line 1 "abcdef ghi " (the link from x 70), line 2 "jklmnop".
    EXPECT_EQ(s.label->layout().lines.size(), 2u);
    EXPECT_EQ(s.linkAt({75, 590}), "long");
    EXPECT_EQ(s.linkAt({5, 570}), "long");
    EXPECT_EQ(s.linkAt({65, 590}), "") << "the space before the link";
}

TEST(Label, LayoutFollowsTheRectangleAndTheAlignment) {
    LabelScene s("ab");
    // Two characters are 20 wide, so centring gives x = (100 - 20) / 2 = 40, and the 20-high line
    // centred on y = -50 starts at -60.
    s.label->alignment = TextAnchor::MiddleCenter;
    // The rectangle spans -0..100 by -100..0 around its top-left pivot.
    EXPECT_EQ(s.label->layout().glyphs[0].box, Rect(40, -60, 10, 20));
    rectOf(s.label->node()).setSizeDelta({200, 40});
    EXPECT_EQ(s.label->layout().glyphs[0].box, Rect(90, -30, 10, 20)) << "relaid after a resize";
    s.label->setText("abc");
    EXPECT_EQ(s.label->layout().glyphs.size(), 3u);
}

TEST(Label, WithoutRichTextTheTagsAreShown) {
    LabelScene s("<b>x</b>");
    EXPECT_EQ(s.label->parsed().plainText(), "x");
    s.label->richText = false;
    EXPECT_EQ(s.label->parsed().plainText(), "<b>x</b>");
    // All eight characters of the markup now count: 8 x 10 = 80.
    EXPECT_EQ(s.label->preferredWidth(), 80.0f);
}

TEST(Label, PreferredSizeOfWrappedText) {
    LabelScene s("aaaa bbbb cccccc");
    // The width is that of all 16 characters on one line, whatever the label's own width. The
    // height does depend on that width: wrapped at 100 pixels, the text takes two lines of 20.
    EXPECT_EQ(s.label->preferredWidth(), 160.0f);
    EXPECT_EQ(s.label->preferredHeight(), 40.0f) << "\"aaaa bbbb \" fills the first line";
}

TEST(Label, LinksOfAWorldSpaceLabelAreFoundThroughTheCamera) {
    OverlayScene s;
    Node& cameraNode = s.w->createNode("camera");
    cameraNode.tag = "MainCamera";
    auto& camera = cameraNode.addComponent<Camera>();
    camera.orthographic = true;
    camera.orthographicSize = 300.0f;  // one unit a pixel on the 800 x 600 screen
    Node& board = s.w->createNode("board");
    board.transform().setPosition({0, 0, 10});
    board.addComponent<RectTransform>().setSizeDelta({200, 100});
    board.addComponent<Canvas>().renderMode = CanvasRenderMode::WorldSpace;
    Node& text = testing::addRectNode(s.w.world(), board, "text",
                                      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
    auto& label = text.addComponent<Label>();
    label.font = tenPixelFont();
    label.fontSize = 20.0f;
    label.setText("<link=a>ab</link>cd");
    // The board's top-left (-100, 50) is at pixel (300, 350).
    EXPECT_EQ(label.linkAt({305, 345})->id, "a");
    // The link's two characters cover x 300..320, so 325 falls on the c after them.
    EXPECT_FALSE(label.linkAt({325, 345}));
    // The Camera component stays in place; losing the tag is enough to keep the label from finding
    // it.
    cameraNode.tag.clear();
    EXPECT_FALSE(label.linkAt({305, 345})) << "no camera to look through";
}

}  // namespace
}  // namespace korvel
