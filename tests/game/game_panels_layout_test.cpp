/*
 * Checks the game panels' layout on two screen shapes, and the fitting of a result text to its
 * width. The fixture builds the panels once under a scaling canvas. Its tests then set the screen
 * size, activate a panel and step the world before they read any corner, since boxes taken earlier
 * could belong to the previous size. The corners become plain boxes that are compared with the
 * screen or with each other. The last test needs no canvas: it runs a TextWidthFit beside a
 * TextMesh in a world of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/text_mesh.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "game/pano_form.h"
#include "game/pano_regles.h"
#include "screens/game_nodes.h"
#include "screens/text_width_fit.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// Axis-aligned box. The comparisons below rely on x0 <= x1 and y0 <= y1.
struct Box {
    float x0, y0, x1, y1;
};

// Two opposite corners, 0 and 2, describe the whole box as long as the rectangle is not rotated.
// The node must carry a RectTransform.
Box boxOf(const Node& node) {
    const auto corners = node.getComponent<RectTransform>()->worldCorners();
    return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
}

bool overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// `name` has to exist below `parent`, because the result is a reference; the expectation puts the
// name into the report.
Node& child(Node& parent, const std::string& name) {
    Node* found = parent.findInDescendants(name);
    EXPECT_TRUE(found) << name;
    return *found;
}

// The game's panels on the AR screen's canvas, laid out for a portrait phone and scaled to the
// screen.
class PanelsLayout : public ::testing::Test {
  protected:
    PanelsLayout() {
        Node& canvasNode = w->createNode("Canvas");
        canvasNode.addComponent<RectTransform>();
        auto& canvas = canvasNode.addComponent<Canvas>();
        canvas.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
        canvas.referenceResolution = {1080, 1920};
        canvas.matchWidthOrHeight = 0.5f;
        panels = buildGamePanels(canvasNode);
        w.step();
    }

    TestWorld w;
    // Empty until the constructor body assigns it, which needs the canvas node first.
    GamePanels panels{};
};

TEST_F(PanelsLayout, EveryPanelAndItsButtonsStayOnScreenInBothOrientations) {
    // Against the 1080 x 1920 reference, 720 x 1280 is two thirds on both axes, while 1280 x 720
    // is 1.19 in width but 0.375 in height. The second size therefore tests how the canvas weighs
    // the two.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{720, 1280}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        w->screen().setSize(width, height);
        struct Shown {
            Node* panel;
            std::vector<std::string> buttons;
        };
        // Names are looked up below their own panel, since closeButton exists in all four.
        for (const Shown& s :
             {Shown{&panels.rules->node(), {"closeButton", "nextPanelButton", "clickURLButton"}},
              Shown{&panels.form->node(), {"closeButton", "sendFormButton"}},
              Shown{panels.won, {"closeButton", "openGiftButton"}},
              Shown{panels.message, {"closeButton"}}}) {
            SCOPED_TRACE(s.panel->name());
            s.panel->setActive(true);
            w.step();
            for (const std::string& name : s.buttons) {
                const Box b = boxOf(child(*s.panel, name));
                // The limits are inclusive: a button flush with the screen's edge still passes.
                EXPECT_GE(b.x0, 0) << name;
                EXPECT_GE(b.y0, 0) << name;
                EXPECT_LE(b.x1, width) << name;
                EXPECT_LE(b.y1, height) << name;
            }
            // Hidden again so that the next panel is laid out with no other one open from this
            // loop.
            s.panel->setActive(false);
        }
    }
}

// Collects 7 captions, 9 fields and the send button, 17 boxes in all, and compares the 136 pairs
// they form.
TEST_F(PanelsLayout, FormCaptionsFieldsAndTheSendButtonDoNotCoverEachOther) {
    w->screen().setSize(720, 1280);
    PanoForm& form = *panels.form;
    form.node().setActive(true);
    w.step();
    std::vector<std::pair<std::string, Box>> boxes;
    for (const char* group : {"go_email", "go_nom", "go_prenom", "go_societe", "go_telephone",
                              "go_datenaissance", "go_extra"}) {
        Node& row = child(form.node(), group);
        // The extra row's caption is reached through the form's own extraLabel; the other rows
        // have a child named "caption".
        const Node& caption =
            std::string(group) == "go_extra" ? form.extraLabel->node() : child(row, "caption");
        boxes.emplace_back(std::string(group) + " caption", boxOf(caption));
    }
    for (InputField* field : {form.if_email.get(), form.if_nom.get(), form.if_prenom.get(),
                              form.if_societe.get(), form.if_telephone.get(), form.if_JJ.get(),
                              form.if_MM.get(), form.if_AAAA.get(), form.if_extra.get()})
        boxes.emplace_back(field->node().name(), boxOf(field->node()));
    boxes.emplace_back("sendFormButton", boxOf(child(form.node(), "sendFormButton")));
    // Starting j at i + 1 takes each pair once and keeps a box from being compared with itself,
    // which would count as an overlap.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(boxes[i].second, boxes[j].second))
                << boxes[i].first << " and " << boxes[j].first;
}

// The expected values imply a character width of 0.6 x characterSize, so 0.03 at size 0.05, and 28
// characters fit in 0.85. "Bravo ! Vous gagnez un café" has 27 and stays on the first line; adding
// " offert" would make 34. The colour tags take no width: without them, the first line of the
// third case has 27 characters too.
TEST(ResultText, ALongMessageGoesOnTwoLinesAndShrinksToItsWidth) {
    TestWorld w;
    Node& node = w->createNode("resultLabel");
    auto& text = node.addComponent<TextMesh>();
    text.characterSize = 0.05f;
    auto& fit = node.addComponent<TextWidthFit>();
    fit.maxWidth = 0.85f;
    fit.maxCharacterSize = 0.05f;
    // Without a space there is nowhere to break, so only the size can give way: 0.85 / (0.6 x 40)
    // is about 0.0354.
    const std::string word(40, 'W');
    struct Case {
        std::string given, shown;
        float characterSize;
    };
    // The cases share one node and their order matters: the short text after the long word proves
    // that the size grows back to 0.05 instead of staying shrunk.
    for (const Case& c :
         {Case{"Un café offert", "Un café offert", 0.05f},
          Case{"Bravo ! Vous gagnez un café offert chez Korvel Démo.",
               "Bravo ! Vous gagnez un café\noffert chez Korvel Démo.", 0.05f},
          Case{"<color=yellow>Pas de chance !</color> Laissez vos coordonnées pour le tirage.",
               "<color=yellow>Pas de chance !</color> Laissez vos\ncoordonnées pour le tirage.",
               0.05f},
          Case{word, word, 0.85f / (0.6f * 40)}, Case{"Un café offert", "Un café offert", 0.05f},
          Case{"", "", 0.05f}}) {
        SCOPED_TRACE(c.given);
        text.text = c.given;
        w.step(2);
        EXPECT_EQ(text.text, c.shown);
        EXPECT_NEAR(text.characterSize, c.characterSize, 1e-5);
        // The shrunk word fills the width exactly, so the bound needs a little room for float
        // rounding.
        EXPECT_LE(text.bounds().size().x, 0.85f + 1e-4);
    }
}

}  // namespace
}  // namespace korvel::testing
