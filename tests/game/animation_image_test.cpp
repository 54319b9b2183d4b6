/*
 * Drives the loader animation step by step and checks how many pixels show, in which order, and
 * when it ends. For styles 1 to 3 the first step builds a copy of the picture and paints its first
 * batch, later steps add the rest, one further step sets animationFinie, and the steps after that
 * fade the copy. From the first step on, loader.tex is that copy, so the tests count pixels there
 * and compare with a separate source picture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"
#include "game/animation_image.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// An opaque picture whose pixels all differ, so that every shown pixel can be told apart.
std::shared_ptr<Texture2D> picture(int width, int height) {
    // Red depends on x and green on y, in sixteenths, so sides of up to 16 keep both below 1 and
    // no two pixels share a colour.
    auto t = std::make_shared<Texture2D>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t->setPixel(x, y, {x / 16.0f, y / 16.0f, 0.5f, 1});
    t->name = "loader";
    return t;
}

class Loader : public ::testing::Test {
  protected:
    // The fields are filled in before the caller's first step, because that step builds from them.
    // The fixed seed makes the random style repeatable between runs.
    animationImage& make(int style, std::shared_ptr<Texture2D> texture) {
        Node& node = w->createNode("loader");
        auto& own = node.addComponent<SpriteRenderer>();
        own_ = &own;
        auto& loader = node.addComponent<animationImage>();
        loader.ChoixAnimation = style;
        loader.tex = std::move(texture);
        loader.random.seed(7);
        return loader;
    }
    // Counts pixels with any alpha at all, so a half-faded pixel still counts as shown.
    static int shown(const Texture2D& t) {
        int count = 0;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x)
                count += t.getPixel(x, y).a > 0.0f;
        return count;
    }

    TestWorld w;
    SpriteRenderer* own_ = nullptr;
};

TEST_F(Loader, RandomStyleShowsTwoThenEverMoreUntilAllThenFades) {
    auto& loader = make(1, picture(8, 6));
    w.step();
    EXPECT_FALSE(own_->enabled());
    ASSERT_TRUE(loader.sr);
    EXPECT_EQ(loader.sr->sortingOrder, 1);
    EXPECT_EQ(loader.nbPix, 48);
    EXPECT_EQ(loader.newSpriteObj->name(), "SpriteAnimee");
    // The first frame step already ran once after the build.
    std::vector<int> expected;
    // Integer division makes the growth slow at first: 2, 4, 6, 8, 10, 13, 16, 19, 22, 26, 30, 35,
    // 40, 46, and then 48, where 46 + 4 + 2 = 52 is capped.
    for (int total = 0; total < 48;) {
        total = std::min(48, total + total / 10 + 2);
        expected.push_back(total);
    }
    std::vector<int> seen{shown(*loader.tex)};
    while (!loader.listePixels.empty()) {
        w.step();
        seen.push_back(shown(*loader.tex));
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(loader.animationFinie);
    // The whole picture is back, pixel for pixel.
    const auto original = picture(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(loader.tex->getPixel(x, y).r, original->getPixel(x, y).r);
    // Emptying the list does not finish the build-up; the next step does, and it switches the
    // node's own renderer back on. Fading starts one step later, at a tenth of alpha per step.
    w.step();
    EXPECT_TRUE(loader.animationFinie);
    EXPECT_TRUE(own_->enabled());
    EXPECT_FALSE(loader.affichageFini);
    w.step();
    EXPECT_NEAR(loader.tex->getPixel(3, 3).a, 0.9f, 0.01f);
}

TEST_F(Loader, ColumnAndRowStylesShowTheirOrder) {
    {
        auto& columns = make(2, picture(5, 4));
        w.step();
        // Column 1 first, column 0 last.
        for (int y = 0; y < 4; ++y) {
            EXPECT_GT(columns.tex->getPixel(1, y).a, 0);
            EXPECT_EQ(columns.tex->getPixel(0, y).a, 0);
            EXPECT_EQ(columns.tex->getPixel(2, y).a, 0);
        }
        // One column of 4 pixels appears per step, so four steps give 16 and the fifth adds column
        // 0 to reach 20.
        w.step(3);
        EXPECT_EQ(shown(*columns.tex), 16);
        EXPECT_EQ(columns.tex->getPixel(0, 0).a, 0);
        w.step();
        EXPECT_EQ(shown(*columns.tex), 20);
        w.step();
        EXPECT_TRUE(columns.animationFinie);
        w->destroy(columns.node());
    }
    {
        // On a picture 3 wide and 5 high, a batch of 10 covers more than three rows. The second
        // batch has just 5 pixels left, which brings the count to 15.
        auto& rows = make(3, picture(3, 5));
        w.step();
        // Two rows' worth (2 x height pixels) a step, row 1 first, row 0 last.
        EXPECT_EQ(shown(*rows.tex), 10);
        EXPECT_GT(rows.tex->getPixel(0, 1).a, 0);
        EXPECT_EQ(rows.tex->getPixel(0, 0).a, 0);
        w.step();
        EXPECT_EQ(shown(*rows.tex), 15);
        EXPECT_GT(rows.tex->getPixel(2, 0).a, 0);
        w.step();
        EXPECT_TRUE(rows.animationFinie);
    }
}

TEST_F(Loader, RowListStyleNeverEnds) {
    auto& loader = make(4, picture(4, 3));
    // The list holds one entry per row, 3 of them with 4 pixels each, yet even 100 steps show
    // nothing and leave the node's own renderer off.
    w.step(100);
    EXPECT_EQ(loader.listeColPixels.size(), 3u);
    EXPECT_EQ(loader.listeColPixels[2].size(), 4u);
    EXPECT_EQ(loader.listeColPixels[2][1].j, 2);
    EXPECT_EQ(shown(*loader.tex), 0);
    EXPECT_FALSE(loader.animationFinie);
    EXPECT_FALSE(own_->enabled());
}

TEST_F(Loader, FadeEndsWhenTheTopRightPixelIsGone) {
    auto texture = picture(4, 4);
    // The corner starts at 0.25 and loses 0.1 per step: 0.15, 0.05, then gone on the third. The
    // opaque pixels have dropped to 0.7 by then and stay there, because the fade stops with the
    // corner.
    texture->setPixel(3, 3, {1, 1, 1, 0.25f});
    auto& loader = make(2, texture);
    w.step(5);
    ASSERT_TRUE(loader.animationFinie);
    w.step(2);
    EXPECT_FALSE(loader.affichageFini);
    w.step();
    EXPECT_TRUE(loader.affichageFini);
    EXPECT_NEAR(loader.tex->getPixel(0, 0).a, 0.7f, 0.02f);
    // An unchanged version after five more steps shows that the finished loader no longer writes
    // to its texture.
    const std::uint64_t version = loader.tex->version();
    w.step(5);
    EXPECT_EQ(loader.tex->version(), version);
    // The caller's picture was never painted.
    EXPECT_EQ(texture->getPixel(0, 0).a, 1.0f);
}

TEST_F(Loader, WithoutAPictureNothingIsBuilt) {
    auto& loader = make(1, nullptr);
    // Ten steps with a single Info entry also prove that the message is not repeated every frame.
    w.step(10);
    EXPECT_EQ(w.log().count(log::Level::Info), 1u) << w.log().text();
    EXPECT_TRUE(w.log().contains("pas d'image de loader"));
    EXPECT_FALSE(loader.sr);
    EXPECT_FALSE(loader.animationFinie);
}

}  // namespace
}  // namespace korvel::testing
