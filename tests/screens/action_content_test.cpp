/*
 * Loads one ActionContent widget at a time in a fresh ModelScene and checks what a tap on it leads
 * to. A test first steps until the picture plane is active, which a failed download reaches too
 * through the placeholder, and then triggers the action. The outcome is read from four places that
 * must agree: the links the browser received, the event count, the log and the widget's error
 * flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "screens/model_scene.h"
#include "widgets/action_content.h"

namespace korvel::testing {
namespace {

std::string png(const PngJpegImageCodec& codec) {
    Texture2D texture(4, 4);
    const auto bytes = codec.encodePng(texture);
    // The range constructor copies by length, so the zero bytes inside a PNG survive; building the
    // string from a plain char pointer would cut the body at the first of them.
    return std::string(bytes.begin(), bytes.end());
}

// Steps until the widget shows its picture (or the placeholder).
bool pictureShown(ModelScene& scene, ActionContent& widget) {
    return scene.w.stepUntilReported([&] { return widget.imagePlane->node().activeSelf(); });
}

TEST(ActionContent, ATapOpensTheLinkOnceAndReportsTheStart) {
    ModelScene scene;
    scene.peer.setResponse("GET", "/p.png", CannedResponse(200, png(scene.codec), "image/png"));
    ActionContent& widget = scene.placeAction(scene.peer.url("p.png"), "https://exemple.fr/a?b=1");
    EXPECT_EQ(widget.elementCollider.get(), widget.imagePlane->node().getComponent<Collider>());
    ASSERT_TRUE(pictureShown(scene, widget));
    EXPECT_EQ(scene.loadsReported, 1);

    widget.TriggerWidgetAction(widget.elementCollider.get());
    EXPECT_TRUE(scene.w.log().contains(log::Level::Info, "<color=red>TriggerAction </color>"));
    EXPECT_EQ(scene.events(1), 1);
    // The size check is fatal because the next line indexes element 0, which must not be read from
    // an empty list.
    ASSERT_EQ(scene.browser.opened.size(), 1u);
    EXPECT_EQ(scene.browser.opened[0], "https://exemple.fr/a?b=1");
    EXPECT_FALSE(widget.errorOccurFlag->activeSelf());
    // A tap elsewhere is not this widget's.
    widget.TriggerWidgetAction(nullptr);
    EXPECT_EQ(scene.browser.opened.size(), 1u);
}

TEST(ActionContent, TheLoadIsReportedAlsoWhenThePictureFails) {
    ModelScene scene;
    // No response is set for this path, so the picture cannot load and the widget has to fall back
    // to noImageTexture while still reporting its load.
    ActionContent& widget = scene.placeAction(scene.peer.url("missing.png"), "tel:+33100000000");
    ASSERT_TRUE(pictureShown(scene, widget));
    EXPECT_EQ(scene.loadsReported, 1);
    EXPECT_EQ(widget.imagePlane->material()->mainTexture(), widget.noImageTexture);
}

// Only links of the kinds the system browser opens reach it; the others fail like a link the
// system refused.
TEST(ActionContent, LinksOfOtherKindsAreRefused) {
    struct Case {
        std::string link;
        bool opens;
    };
    const Case cases[] = {{"", false},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"HTTPS://exemple.fr", true},
                          {"mailto:contact@exemple.fr", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A new scene for each link keeps the event count and the browser's list from adding up
        // over the cases, so 1 and 0 can be expected as they stand.
        ModelScene scene;
        ActionContent& widget = scene.placeAction(scene.peer.url("p.png"), c.link);
        ASSERT_TRUE(pictureShown(scene, widget));
        // The log and the flag are reset after the load, because p.png has no response in this
        // test and whatever the failed picture left behind could be taken for the result of the
        // action.
        scene.w.log().clear();
        widget.errorOccurFlag->setActive(false);
        widget.TriggerAction();
        EXPECT_EQ(scene.events(1), 1);
        EXPECT_EQ(scene.browser.opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(widget.errorOccurFlag->activeSelf(), !c.opens);
        EXPECT_EQ(scene.w.log().contains("<color=red>TriggerAction probleme</color>"), !c.opens);
    }
}

TEST(ActionContent, ABrowserThatFailsFlagsTheWidget) {
    ModelScene scene;
    scene.browser.accept = false;
    ActionContent& widget = scene.placeAction(scene.peer.url("p.png"), "https://exemple.fr");
    ASSERT_TRUE(pictureShown(scene, widget));
    widget.TriggerAction();
    // The browser still records the link it turns down, so the count is 1 here, whereas a link of
    // a refused kind leaves it at 0; the flag shows in both cases.
    EXPECT_EQ(scene.browser.opened.size(), 1u);
    EXPECT_TRUE(widget.errorOccurFlag->activeSelf());
    EXPECT_TRUE(
        scene.w.log().contains(log::Level::Info, "<color=red>TriggerAction probleme</color>"));
}

}  // namespace
}  // namespace korvel::testing
