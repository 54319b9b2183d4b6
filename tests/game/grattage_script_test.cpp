/*
 * Drives the scratch card's script with generated pictures and simulated touches. CardScene places
 * a card from a status and two pictures, turns texel positions into screen positions for the
 * strokes, and records the events, the play states and the finished loads. The tests judge a
 * stroke by the alpha of the card's texture, where 1 is untouched and 0 is rubbed away, and a
 * reveal by event 2. A card must have its texture before it is stroked; tests that place several
 * destroy one before the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/card_scene.h"
#include "game/pano_error.h"
#include "screens/ui_nodes.h"

namespace korvel::testing {
namespace {

// Fully opaque, so a texel with alpha 0 can only come from a stroke.
constexpr Color kCover{0.2f, 0.6f, 0.9f, 1.0f};

class Card : public ::testing::Test {
  protected:
    std::string cover(Color c = kCover) { return pngOf(scene.codec, 64, 64, c); }
    std::string back() { return pngOf(scene.codec, 64, 64, Color::white()); }
    // Valid only while the card has its texture: a reveal drops it.
    float alphaAt(int x, int y) { return scene.card->tex->getPixel(x, y).a; }
    // Rubs the whole card with a brush that covers it.
    void rubAll() {
        // From the centre (32, 32) the farthest corner of a 64 x 64 picture is about 45.3 texels
        // away, so 48 reaches it.
        scene.card->TailleDuPinceau = 48;
        scene.stroke({32, 32}, {33, 33}, 1);
    }

    CardScene scene;
};

TEST_F(Card, StartsOnceBothPicturesAreInAndPaintsWhereTheFingerGoes) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex) << scene.w.log().text();
    // Compared as a whole list: the order counts, and an additional event at the start would fail.
    EXPECT_EQ(scene.events, (std::vector<int>{1, 21}));
    EXPECT_EQ(scene.loadsFinished, 1);
    EXPECT_TRUE(card.goBack->activeSelf());
    EXPECT_EQ(card.resultLabel->text, "Un café offert");
    EXPECT_EQ(card.C.a, 0.0f);
    EXPECT_TRUE(scene.w.log().contains("La texture BEFORE de "));
    EXPECT_TRUE(scene.w.log().contains("La texture AFTER de "));
    EXPECT_TRUE(scene.w.log().contains(" est au format RGBA32"));
    // The cover plane shows the card's own copy; the back plane the result.
    EXPECT_EQ(card.imagePlane->material()->mainTexture(), card.tex);
    EXPECT_NE(card.tex, card.imageGrattable);
    EXPECT_TRUE(card.srBack->material()->mainTexture());

    // The version has to grow with the painting; it shows a change to the texture apart from the
    // pixel values.
    const std::uint64_t before = card.tex->version();
    scene.stroke({10, 20}, {50, 20});
    // One true at the start and one false at the end, however many moves lie between them.
    EXPECT_EQ(scene.playing, (std::vector<bool>{true, false}));
    EXPECT_FALSE(card.isPlaying);
    EXPECT_GT(card.tex->version(), before);
    // Also samples points between the two ends, so gaps between successive touch positions would
    // show.
    for (int x : {10, 20, 30, 40, 50})
        EXPECT_EQ(alphaAt(x, 20), 0.0f) << x;
    // 20 texels to one side and 15 to the other are untouched, which bounds the width of the
    // default brush.
    EXPECT_EQ(alphaAt(30, 40), 1.0f);
    EXPECT_EQ(alphaAt(30, 5), 1.0f);
    // The downloaded cover itself is never painted.
    EXPECT_EQ(card.imageGrattable->getPixel(30, 20).a, 1.0f);
    EXPECT_EQ(scene.count(2), 0);
}

// Three statuses, three outcomes: "gagne" shows the win and its button, "perdu" shows the loss
// without a button, and "perdu-tirage" shows the loss with the button that leads to the draw.
TEST_F(Card, RevealShowsWhatTheResultCalls) {
    struct Case {
        const char* status;
        bool bravo, perdu, boutonGagne, boutonPerdu;
    };
    for (const Case& c :
         {Case{"gagne", true, false, true, false}, Case{"perdu", false, true, false, false},
          Case{"perdu-tirage", false, true, false, true}}) {
        SCOPED_TRACE(c.status);
        // The scene outlives the rounds, so without this the counts below would include the
        // previous card's events.
        scene.events.clear();
        GrattageScript& card = scene.place(c.status, cover(), back());
        ASSERT_TRUE(card.tex);
        // Taken before the reveal: the card's own pointer could simply be cleared, while this
        // reference turns empty only if the node itself is gone.
        Ref<Node> front = card.goFront;
        rubAll();
        EXPECT_EQ(scene.count(2), 1);
        EXPECT_FALSE(card.tex);
        EXPECT_FALSE(front);
        EXPECT_EQ(card.bravo->activeSelf(), c.bravo);
        EXPECT_EQ(card.fireworks->activeSelf(), c.bravo);
        EXPECT_EQ(card.perdu->activeSelf(), c.perdu);
        EXPECT_EQ(card.boutonGagne->activeSelf(), c.boutonGagne);
        EXPECT_EQ(card.boutonPerdu->activeSelf(), c.boutonPerdu);
        EXPECT_TRUE(card.resultLabelBacking->activeSelf());

        // Revealed: strokes change nothing and report nothing.
        scene.playing.clear();
        // The cover and its texture no longer exist here, so this also checks that a touch copes
        // with their absence.
        rubAll();
        EXPECT_EQ(scene.count(2), 1);
        EXPECT_TRUE(scene.playing.empty());

        // The buttons, as the tap detector hands them over, open the rules.
        Node* button = c.boutonGagne ? card.boutonGagne.get() : card.boutonPerdu.get();
        if (c.boutonGagne || c.boutonPerdu) {
            card.TriggerWidgetAction(button->getComponent<Collider>());
            EXPECT_TRUE(scene.rulesPanel->activeSelf());
            // The two buttons report different events: 10 for the win, 11 for the draw.
            EXPECT_EQ(scene.count(c.boutonGagne ? 10 : 11), 1);
            // Closed so that the next round's button has to open it again.
            scene.rulesPanel->setActive(false);
        }
        scene.destroyCard();
    }
}

TEST_F(Card, CoverageBelowThresholdOrEqualDoesNotReveal) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    // A single line near one edge leaves most of the picture covered. The card must keep both its
    // texture and its front node.
    scene.stroke({5, 5}, {60, 5});
    EXPECT_EQ(scene.count(2), 0);
    EXPECT_TRUE(card.tex);
    EXPECT_TRUE(card.goFront);
}

TEST_F(Card, TouchesOverTheUiOrAnotherShapePaintNothing) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    // Another object's shape between the camera and the card.
    Node& blocker = scene.w->createNode("blocker");
    // Ten units wide over a zone of four, so the whole stroke passes above the card behind it.
    blocker.addComponent<BoxCollider>();
    blocker.transform().setPosition({0, 2, 0});
    blocker.transform().setLocalScale({10, 0.5f, 10});
    scene.stroke({10, 30}, {50, 30});
    EXPECT_EQ(alphaAt(30, 30), 1.0f);
    // No play state at all: the stroke is refused from the start, not merely left unpainted.
    EXPECT_TRUE(scene.playing.empty());
    // Removed before the second half, so that only the UI picture can be what stops the next
    // stroke.
    scene.w->destroy(blocker);
    scene.w.step();

    // A screen-wide UI picture over the card.
    scene.w->createNode("EventSystem").addComponent<EventSystem>();
    Node& canvas = scene.w->createNode("Canvas");
    canvas.addComponent<RectTransform>();
    canvas.addComponent<Canvas>();
    Node& overlay = canvas.createChild("overlay");
    rect(overlay, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    overlay.addComponent<Image>();
    scene.w.step();
    scene.stroke({10, 30}, {50, 30});
    EXPECT_EQ(alphaAt(30, 30), 1.0f);
    EXPECT_TRUE(scene.playing.empty());
    // The same stroke now paints, which proves that its path was right and that the overlay alone
    // held it back.
    overlay.setActive(false);
    scene.stroke({10, 30}, {50, 30});
    EXPECT_EQ(alphaAt(30, 30), 0.0f);
}

// The first finger stays down throughout. A second touch that comes and goes blocks it, and the
// block outlasts both touches until StopClick() lifts it.
TEST_F(Card, ASecondFingerStopsScratchingUntilClicksAreAllowedAgain) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    scene.press(scene.screenOfTexel(10, 10));
    EXPECT_EQ(alphaAt(10, 10), 0.0f);
    scene.w->input().touchDown(2, {5, 5});
    scene.w.step();
    scene.w->input().touchUp(2, {5, 5});
    // Two moves, so that a stroke still running would have had a segment to paint here.
    scene.move(scene.screenOfTexel(50, 50));
    scene.move(scene.screenOfTexel(50, 51));
    EXPECT_EQ(alphaAt(50, 50), 1.0f);
    scene.release(scene.screenOfTexel(50, 51));
    EXPECT_FALSE(card.canClick);

    // Lifts the block and reports that playing has ended; the stroke after it paints at the spot
    // that was refused before.
    card.StopClick();
    EXPECT_EQ(scene.playing.back(), false);
    scene.stroke({50, 50}, {52, 50}, 1);
    EXPECT_EQ(alphaAt(50, 50), 0.0f);
}

TEST_F(Card, ErrorCardShowsItsPanelAndNeverReveals) {
    // A cover that is transparent all over would reveal at once if the test ran.
    GrattageScript& card = scene.place("erreur", cover(Color::clear()), back());
    ASSERT_TRUE(card.tex);
    EXPECT_TRUE(card.errorOccurFlag->activeSelf());
    // The message is in place as soon as the card is, while the panel is expected to be open after
    // the stroke.
    EXPECT_EQ(scene.errorPanel->getComponent<PanoError>()->errorMsg, "Error : jeu fermé");
    scene.stroke({30, 30}, {31, 30}, 1);
    EXPECT_TRUE(scene.errorPanel->activeSelf());
    EXPECT_EQ(scene.count(2), 0);
    EXPECT_FALSE(card.bravo->activeSelf());
    EXPECT_FALSE(card.boutonGagne->activeSelf());
    // The texture survives, since no reveal took place.
    EXPECT_TRUE(card.tex);
}

// The two pictures are not equal: without a usable back the card does not start and shows its
// error flag, while a bad cover is replaced by the placeholder and the game runs.
TEST_F(Card, BadPicturesLeaveTheGameUnstarted) {
    struct Case {
        const char* name;
        std::string cover, back;
        int backStatus;
        bool started;
    };
    const std::string good = cover();
    for (const Case& c : {Case{"back answered 404", good, back(), 404, false},
                          Case{"back not a picture", good, "<html>no</html>", 200, false},
                          Case{"cover not a picture", "GIF89a", back(), 200, true}}) {
        SCOPED_TRACE(c.name);
        // Both records carry over from one case to the next, and the checks below expect this
        // case's numbers only.
        scene.events.clear();
        scene.loadsFinished = 0;
        GrattageScript& card = scene.place("gagne", c.cover, c.back, c.backStatus);
        EXPECT_EQ(static_cast<bool>(card.tex), c.started);
        EXPECT_EQ(card.errorOccurFlag->activeSelf(), !c.started);
        EXPECT_EQ(scene.loadsFinished, c.started ? 1 : 0);
        EXPECT_EQ(scene.count(1), c.started ? 1 : 0);
        if (c.started) {
            // The shared placeholder stays as it is; the strokes go into the card's copy.
            const auto placeholder = card.noImageTexture;
            // Read before the stroke, at a texel the wide brush reaches, so painting into the
            // shared picture would change it.
            const Color before = placeholder->getPixel(4, 4);
            EXPECT_NE(card.tex, placeholder);
            card.TailleDuPinceau = 48;
            scene.stroke({32, 32}, {33, 33}, 1);
            EXPECT_EQ(placeholder->getPixel(4, 4).a, before.a);
            EXPECT_EQ(scene.count(2), 1);
        }
        scene.destroyCard();
    }
}

TEST_F(Card, PicturesOverTheDecoderCapLeaveTheGameUnstarted) {
    // A scene of its own with a 32 x 32 limit, which the 64 x 64 pictures exceed; the other tests
    // load pictures of that size without trouble.
    CardScene small(ImageLimits{32, 32, std::size_t{1} << 20});
    GrattageScript& card = small.place("gagne", cover(), pngOf(small.codec, 64, 64, kCover));
    EXPECT_FALSE(card.tex);
    EXPECT_TRUE(card.errorOccurFlag->activeSelf());
    EXPECT_EQ(small.loadsFinished, 0);
}

// Maps points of the zone to texels of the 64 x 64 picture: A gives (0, 0), D gives x = 64, B
// gives y = 64, and the middle between B and D gives (32, 32).
TEST_F(Card, TextureCoordinatesOfTheZone) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    // Only the hit point is filled in; the other fields keep their defaults.
    auto at = [&](Vector3 p) {
        RaycastHit hit;
        hit.point = p;
        return card.calculCoordonnees(hit);
    };
    struct Case {
        const char* name;
        float rootScale;
    };
    for (const Case& c : {Case{"plain", 1.0f}, Case{"scaled ancestors", 2.0f}}) {
        SCOPED_TRACE(c.name);
        scene.root->transform().setLocalScale({c.rootScale, c.rootScale, c.rootScale});
        // The zone is measured in world units, so it must be taken again after the scale changes:
        // the side goes from 4 to 8, while the texel coordinates stay the same.
        card.UpdateScratingZone();
        EXPECT_NEAR(card.l, 4 * c.rootScale, 1e-4);
        EXPECT_NEAR(card.L, 4 * c.rootScale, 1e-4);
        const Vector2 a = at(card.A), b = at(card.B), d = at(card.D);
        const Vector2 centre = at((card.B + card.D) * 0.5f);
        EXPECT_NEAR(a.x, 0, 1e-3);
        EXPECT_NEAR(a.y, 0, 1e-3);
        EXPECT_NEAR(d.x, 64, 1e-3);
        EXPECT_NEAR(b.y, 64, 1e-3);
        EXPECT_NEAR(centre.x, 32, 1e-3);
        EXPECT_NEAR(centre.y, 32, 1e-3);
    }
    // Degenerate zones: the coordinate that cannot be solved falls back to 1.
    card.A = {0, 0, 0};
    card.u = {-4, 0};
    card.v = {0, 0};
    // The y coordinate takes the fallback, 1 x 64 = 64. The x coordinate is still solved: 1 / -4 =
    // -0.25, times 64 gives -16, so results are not clamped to the picture.
    const Vector2 flat = at({1, 0, 1});
    EXPECT_EQ(flat.y, 64.0f);
    EXPECT_NEAR(flat.x, -16.0f, 1e-4);
    EXPECT_TRUE(scene.w.log().contains(
        "Calcul impossible, attentions aux vecteurs (-4.0, 0.0) et (0.0, 0.0)"));
    card.u = {0, 4};
    card.v = {-4, 0};
    // Now x is the one that takes the fallback: 1 x 64 = 64.
    EXPECT_EQ(at({1, 0, 1}).x, 64.0f);
    EXPECT_TRUE(scene.w.log().contains("Calcul impossible, attentions au vecteur (0.0, 4.0)"));
}

TEST_F(Card, HitsFarOffOrANearlyFlatZonePaintNothing) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    // Painting sets alpha to 0, so a single painted texel would lower this sum; it stands in for
    // comparing every pixel.
    const std::uint64_t sum = card.cover()->alphaSum();
    // A zone turned almost edge-on sends the hits far beyond the picture.
    const Vector2 from = scene.screenOfTexel(10, 50);
    const Vector2 to = scene.screenOfTexel(50, 50);
    card.goFront->transform().setLocalEulerAngles({89.99f, 0, 0});
    scene.press(from);
    scene.move(to);
    scene.release(to);
    EXPECT_EQ(card.cover()->alphaSum(), sum);
    // Turned back so that the press below hits the picture normally.
    card.goFront->transform().setLocalEulerAngles({0, 0, 0});

    // During a stroke the zone squeezed to almost nothing: coordinates beyond int.
    scene.press(scene.screenOfTexel(10, 10));
    // The press itself paints, so the sum to compare with is taken after it.
    const std::uint64_t pressed = card.cover()->alphaSum();
    EXPECT_LT(pressed, sum);
    // Set in the middle of the stroke. An offset of about one unit divided by 1e-30 gives some
    // 1e30, far above the 2.1e9 an int can hold, so such values must be dropped before any
    // conversion.
    card.u = {1e-30f, 0};
    card.v = {0, 1e-30f};
    scene.move(scene.screenOfTexel(40, 40));
    scene.move(scene.screenOfTexel(45, 40));
    scene.release(scene.screenOfTexel(45, 40));
    EXPECT_EQ(card.cover()->alphaSum(), pressed);

    // A hit far off the zone.
    card.UpdateScratingZone();
    RaycastHit far;
    far.point = {3e38f, 0, -3e38f};
    const Vector2 off = card.calculCoordonnees(far);
    // Accepts infinity, NaN or a huge number: 3e38 / 4 x 64 already exceeds the float range. What
    // must not appear is an ordinary value that looks like a texel.
    EXPECT_FALSE(std::isfinite(off.x) && std::abs(off.x) < 1e9f);
}

TEST_F(Card, OpenAndCloseCyclesLeaveNoTexture) {
    const std::string c = cover(), b = back();
    // Taken before the first card, so the final comparison covers whatever the cycles create.
    const std::size_t before = Texture2D::liveCount();
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Cycles divisible by 3 use an error card, 67 of the 200; the other 133 use a winning one.
        GrattageScript& card = scene.place(cycle % 3 ? "gagne" : "erreur", c, b);
        ASSERT_TRUE(card.tex) << cycle;
        // Too short to reveal, so the card still owns its texture when it is destroyed and has to
        // release it then.
        scene.stroke({10, 10}, {20, 10}, 2);
        scene.destroyCard();
    }
    EXPECT_EQ(Texture2D::liveCount(), before);
}

}  // namespace
}  // namespace korvel::testing
