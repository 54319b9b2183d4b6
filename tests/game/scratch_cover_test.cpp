#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "game/scratch_cover.h"

namespace korvel {
namespace {

std::shared_ptr<Texture2D> opaque(int width, int height) {
    auto texture = std::make_shared<Texture2D>(width, height);
    texture->fill(Color::white());
    return texture;
}

int transparentPixels(const Texture2D& texture) {
    int count = 0;
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            count += texture.getPixel(x, y).a == 0.0f;
    return count;
}

// The brush's rule, pixel by pixel: half-open ranges about the centre, clipped, inside the disc.
int expectedDisc(int width, int height, int i, int j, int r) {
    int count = 0;
    for (int k = std::max(0, i - r); k < std::min(width, i + r); ++k)
        for (int m = std::max(0, j - r); m < std::min(height, j + r); ++m)
            count += (i - k) * (i - k) + (j - m) * (j - m) <= r * r;
    return count;
}

TEST(ScratchCover, BrushPaintsTheClippedDiscWithHalfOpenRanges) {
    struct Case {
        const char* name;
        int width, height, i, j, radius, pixels;
    };
    // A full radius-70 disc holds 15373 lattice points; the half-open ranges leave out the
    // right column and the top row, which hold one point each (the disc's extreme points).
    for (const Case& c :
         {Case{"full disc", 300, 300, 150, 150, 70, 15373 - 2},
          // Columns and rows 0..69: the edge points at distance 70 fall out.
          Case{"quarter at the origin", 300, 300, 0, 0, 70, 3912},
          // Columns 229..299 and rows 129..199: both edge points stay in.
          Case{"far corner", 300, 200, 299, 199, 70, 3914}, Case{"radius one", 10, 10, 5, 5, 1, 3},
          Case{"wholly outside", 100, 100, -500, 40, 70, 0}}) {
        SCOPED_TRACE(c.name);
        const int expected = c.pixels;
        EXPECT_EQ(expectedDisc(c.width, c.height, c.i, c.j, c.radius), expected);
        auto texture = opaque(c.width, c.height);
        ScratchCover cover(texture);
        cover.pinceau(c.i, c.j, Color::clear(), c.radius);
        EXPECT_EQ(transparentPixels(*texture), expected);
        EXPECT_EQ(cover.alphaSum(), ScratchCover::countAlpha(*texture));
    }
}

TEST(ScratchCover, RunningAlphaSumMatchesTheFullSumOverManyStrokes) {
    auto texture = std::make_shared<Texture2D>(97, 61);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x)
            texture->setPixel(x, y, {1, 0.5f, 0.2f, ((x * 7 + y * 3) % 256) / 255.0f});
    ScratchCover cover(texture);
    EXPECT_EQ(cover.alphaSum(), ScratchCover::countAlpha(*texture));
    for (int s = 0; s < 40; ++s) {
        cover.pinceau((s * 37) % 120 - 10, (s * 23) % 80 - 10, {0, 0, 0, (s % 3) / 2.0f},
                      3 + s % 9);
        ASSERT_EQ(cover.alphaSum(), ScratchCover::countAlpha(*texture)) << "stroke " << s;
    }
}

TEST(ScratchCover, UncoveredFractionCountsTransparentCoverPixels) {
    struct Case {
        int transparent;
        bool above;
    };
    for (const Case& c : {Case{80, false}, Case{81, true}, Case{100, true}, Case{0, false}}) {
        SCOPED_TRACE(c.transparent);
        auto texture = opaque(10, 10);
        // Transparent pixels of the picture itself count as uncovered.
        for (int p = 0; p < c.transparent; ++p)
            texture->setPixel(p % 10, p / 10, Color::clear());
        const ScratchCover cover(texture);
        EXPECT_DOUBLE_EQ(cover.uncoveredFraction(), c.transparent / 100.0);
        EXPECT_EQ(cover.uncoveredFraction() > 0.8f, c.above);
    }
    EXPECT_EQ(ScratchCover(std::make_shared<Texture2D>(0, 0)).uncoveredFraction(), 0.0);
}

}  // namespace
}  // namespace korvel
