#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ar/animations_manager.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"
#include "game/animation_image.h"
#include "game/card_scene.h"
#include "screens/game_nodes.h"
#include "screens/marker_nodes.h"

namespace korvel::testing {
namespace {

constexpr Color kCover{0.2f, 0.6f, 0.9f, 1.0f};

// A PNG whose header announces 0 x 0 pixels, with valid checksums and an empty image stream.
std::string emptyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x06,
        0x00, 0x00, 0x00, 0x3b, 0x8b, 0x7c, 0x12, 0x00, 0x00, 0x00, 0x08, 0x49, 0x44,
        0x41, 0x54, 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x48, 0x06, 0x89,
        0xd2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

int shownPixels(const Texture2D& t) {
    int count = 0;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
            count += t.getPixel(x, y).a > 0.0f;
    return count;
}

class CardLoading : public ::testing::Test {
  protected:
    std::string cover() { return pngOf(scene.codec, 64, 64, kCover); }
    std::string back() { return pngOf(scene.codec, 64, 64, Color::white()); }
    static CannedResponse held(std::string body) {
        CannedResponse answer(200, std::move(body), "image/png");
        answer.hold = true;
        return answer;
    }
    // Steps until the cover is on the card's plane, the back picture still on its way.
    void waitForCover(GrattageScript& card) {
        ASSERT_TRUE(scene.w.stepUntilReported(
            [&] { return card.imagePlane->material()->mainTexture() != nullptr; }));
        ASSERT_TRUE(scene.server.waitForHeld(1));
        scene.w.step(3);
    }

    CardScene scene;
};

TEST_F(CardLoading, TheLoaderBuildsUpOverTheCardUntilTheGameStarts) {
    GrattageScript& card =
        scene.begin("gagne", CannedResponse(200, cover(), "image/png"), held(back()));
    ASSERT_TRUE(card.loader);
    EXPECT_TRUE(card.loader->activeInHierarchy());
    waitForCover(card);
    auto* loader = card.loader->getComponent<animationImage>();
    ASSERT_TRUE(loader && loader->tex);
    EXPECT_EQ(loader->ChoixAnimation, 1);
    // The node's own ring waits for the end of the build-up; the copy grows frame by frame.
    EXPECT_FALSE(card.loader->getComponent<SpriteRenderer>()->enabled());
    const int early = shownPixels(*loader->tex);
    scene.w.step(5);
    const int later = shownPixels(*loader->tex);
    EXPECT_GT(early, 0);
    EXPECT_GT(later, early);
    EXPECT_LT(later, loader->nbPix);
    // Round on the card although the card is stretched to its layer's size.
    const Vector3 size = card.loader->transform().lossyScale();
    EXPECT_NEAR(std::abs(size.x), std::abs(size.y), 1e-4);
    EXPECT_EQ(scene.loadsFinished, 0);

    scene.server.releaseHeld();
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return card.tex != nullptr; }));
    EXPECT_FALSE(card.loader->activeSelf());
    EXPECT_EQ(scene.loadsFinished, 1);
}

TEST_F(CardLoading, TheLoaderGoesAwayWhenTheCardGivesUp) {
    struct Case {
        const char* name;
        CannedResponse back;
    };
    for (Case& c : std::vector<Case>{{"back answered 404", CannedResponse(404, "no", "text/plain")},
                                     {"back of 0 x 0 pixels", CannedResponse(200, emptyPng())},
                                     {"back not a picture", CannedResponse(200, "GIF89a")}}) {
        SCOPED_TRACE(c.name);
        // A server lets held answers go only once: a fresh card scene for each case.
        CardScene own;
        c.back.hold = true;
        GrattageScript& card = own.begin(
            "gagne", CannedResponse(200, pngOf(own.codec, 64, 64, kCover), "image/png"), c.back);
        ASSERT_TRUE(own.w.stepUntilReported(
            [&] { return card.imagePlane->material()->mainTexture() != nullptr; }));
        ASSERT_TRUE(own.server.waitForHeld(1));
        own.w.step(3);
        EXPECT_TRUE(card.loader->activeSelf());
        own.server.releaseHeld();
        ASSERT_TRUE(own.w.stepUntilReported([&] { return card.errorOccurFlag->activeSelf(); }));
        EXPECT_FALSE(card.loader->activeSelf());
        EXPECT_FALSE(card.tex);
        EXPECT_EQ(own.loadsFinished, 0);
        EXPECT_TRUE(own.w.log().contains(log::Level::Error, "game-1 not "));
    }
}

TEST_F(CardLoading, EmptyPicturesNeverStartAGameNorCrash) {
    // A cover of 0 x 0 pixels is no picture: the card falls back to the placeholder and scratches
    // its own copy of it.
    GrattageScript& fallback = scene.place("gagne", emptyPng(), back());
    ASSERT_TRUE(fallback.tex);
    EXPECT_EQ(fallback.tex->width(), fallback.noImageTexture->width());
    EXPECT_NE(fallback.tex, fallback.noImageTexture);
    scene.destroyCard();

    // A 0 x 0 picture on the plane when the back picture arrives: the error marker, no game, no
    // load completion, and nothing to scratch.
    scene.loadsFinished = 0;
    scene.events.clear();
    GrattageScript& card =
        scene.begin("gagne", CannedResponse(200, cover(), "image/png"), held(back()));
    waitForCover(card);
    card.imagePlane->material()->setMainTexture(std::make_shared<Texture2D>(0, 0));
    scene.server.releaseHeld();
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return card.errorOccurFlag->activeSelf(); }));
    EXPECT_FALSE(card.tex);
    EXPECT_FALSE(card.cover());
    EXPECT_FALSE(card.loader->activeSelf());
    EXPECT_EQ(scene.loadsFinished, 0);
    EXPECT_EQ(scene.count(1), 0);
    EXPECT_TRUE(scene.w.log().contains(log::Level::Error, "Game game-1 not started (" +
                                                              scene.server.url("/back.png") +
                                                              "): no cover picture to scratch"));
    scene.stroke({10, 10}, {50, 50}, 3);
    EXPECT_EQ(scene.count(2), 0);
    EXPECT_TRUE(scene.playing.empty());
}

TEST_F(CardLoading, AnEmptyPictureCanBeStartedWithoutPaintingOrRevealing) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    card.imageGrattable = std::make_shared<Texture2D>(0, 0);
    card.DemarerLeJeu();
    ASSERT_TRUE(card.cover());
    EXPECT_EQ(card.cover()->uncoveredFraction(), 0.0);
    card.pinceau(0, 0, card.C, 70);
    RaycastHit hit;
    hit.point = card.A;
    const Vector2 at = card.calculCoordonnees(hit);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    card.toutdecouvert();
    EXPECT_EQ(scene.count(2), 0);
    EXPECT_FALSE(card.bravo->activeSelf());
}

TEST_F(CardLoading, AnEmptyLoaderPictureBuildsNothingAndEnds) {
    Node& node = scene.w->createNode("loader");
    node.addComponent<SpriteRenderer>();
    auto& loader = node.addComponent<animationImage>();
    loader.tex = std::make_shared<Texture2D>(0, 0);
    scene.w.step(3);
    EXPECT_EQ(loader.nbPix, 0);
    EXPECT_TRUE(loader.animationFinie);
    EXPECT_TRUE(loader.affichageFini);
}

// The order of the loader's random style follows the engine's seed: the same seed shows the same
// pixels, another seed others.
TEST(CardLoader, RandomOrderFollowsTheEngineSeed) {
    auto firstShown = [](std::uint64_t seed) {
        TestWorld w;
        w->random().seed(seed);
        Node& parent = w->createNode("AugmentationObject");
        Node& card = w->instantiate(jeuWidgetTemplate(noImageTexture()), &parent);
        auto* loader = card.getComponent<GrattageScript>()->loader->getComponent<animationImage>();
        card.getComponent<GrattageScript>()->loader->setActive(true);
        w.step(4);
        std::set<std::pair<int, int>> shown;
        for (int y = 0; y < loader->tex->height(); ++y)
            for (int x = 0; x < loader->tex->width(); ++x)
                if (loader->tex->getPixel(x, y).a > 0.0f)
                    shown.emplace(x, y);
        return shown;
    };
    const auto a = firstShown(11);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(firstShown(11), a);
    EXPECT_NE(firstShown(12), a);
}

// While a card is rubbed the overlay's one-finger pan, which would drag the card away under the
// finger, does not start; it is allowed again when the stroke ends.
TEST_F(CardLoading, TheOverlayLeavesTheFingerToTheCardWhileItIsRubbed) {
    GrattageScript& card = scene.place("gagne", cover(), back());
    ASSERT_TRUE(card.tex);
    Node& controller = scene.w->createNode("ARController");
    auto& overlay = controller.addComponent<AnimationsManager>();
    overlay.mAugmentationObject = *scene.root;
    overlay.mIsShowingOverlay = true;
    scene.w.step();
    const Vector3 before = scene.root->transform().position();

    scene.press(scene.screenOfTexel(10, 30));
    EXPECT_FALSE(overlay.canInteract);
    for (int frame = 0; frame < 12; ++frame)
        scene.move(scene.screenOfTexel(10.0f + frame, 30));
    EXPECT_EQ(overlay.touchMode, TouchMode::TM_NONE);
    EXPECT_EQ(scene.root->transform().position(), before);
    scene.release(scene.screenOfTexel(22, 30));
    EXPECT_TRUE(overlay.canInteract);

    // The same finger away from the card pans the overlay from its eighth frame.
    Input& input = scene.w->input();
    input.touchDown(2, {20, 20});
    for (int frame = 1; frame <= 9; ++frame) {
        scene.w.step();
        input.touchMove(2, {20.0f + 4 * frame, 20});
    }
    EXPECT_EQ(overlay.touchMode, TouchMode::TM_PAN);
    input.touchUp(2, {60, 20});
    scene.w.step(2);

    // Destroyed, it no longer listens to the cards.
    const std::size_t listeners = GrattageScript::launchIsPlayingEvt.subscriberCount();
    scene.w->destroy(controller);
    scene.w.step(2);
    EXPECT_EQ(GrattageScript::launchIsPlayingEvt.subscriberCount(), listeners - 1);
    GrattageScript::launchIsPlayingEvt.raise(true);
}

}  // namespace
}  // namespace korvel::testing
