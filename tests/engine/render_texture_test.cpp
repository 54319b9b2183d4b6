/*
 * Checks the pixel storage of Texture2D and RenderTexture, their live counts, and the copies
 * between them made by Graphics::blit and Graphics::readPixels. A render texture gets its storage
 * when it is first touched, for instance by fill or rawData, and can be released and created
 * again. readPixels resizes the texture it writes to, while blit keeps the destination's size and
 * scales the source. Colours are stored as bytes, so blended results are compared with a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"

namespace korvel {
namespace {

// One step of an 8-bit channel, the error that rounding to bytes can bring in.
constexpr float kByte = 1.0f / 255.0f;

void expectColour(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, kByte);
    EXPECT_NEAR(actual.g, expected.g, kByte);
    EXPECT_NEAR(actual.b, expected.b, kByte);
    EXPECT_NEAR(actual.a, expected.a, kByte);
}

// A size that is bad on either axis gives 0 by 0, not just a zero on that axis.
struct SizeCase {
    int width;
    int height;
    int expectedWidth;
    int expectedHeight;
};

class TextureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TextureSize, BadSizesMakeAnEmptyTextureThatStaysUsable) {
    const SizeCase& c = GetParam();
    Texture2D texture(c.width, c.height);
    EXPECT_EQ(texture.width(), c.expectedWidth);
    EXPECT_EQ(texture.height(), c.expectedHeight);
    // Four bytes per pixel.
    EXPECT_EQ(texture.rawData().size(),
              static_cast<std::size_t>(c.expectedWidth) * c.expectedHeight * 4);
    texture.setPixel(0, 0, Color::red());
    texture.fill(Color::green());
    // In a 1 by 1 or 3 by 2 texture (5, 5) lies outside and is clamped to the edge, so it reads
    // green; an empty texture has no edge to clamp to and reads clear.
    EXPECT_EQ(texture.getPixel(5, 5), c.expectedWidth ? Color::green() : Color::clear());
    EXPECT_EQ(texture.getPixelBilinear(0.5f, 0.5f),
              c.expectedWidth ? Color::green() : Color::clear());

    RenderTexture target(c.width, c.height, 24);
    EXPECT_EQ(target.width(), c.expectedWidth);
    EXPECT_EQ(target.height(), c.expectedHeight);
    target.fill(Color::blue());
    target.setPixel(0, 0, Color::red());
    EXPECT_EQ(target.rawData().size(),
              static_cast<std::size_t>(c.expectedWidth) * c.expectedHeight * 4);
    // Depth has one value per pixel, not four.
    EXPECT_EQ(target.depthData().size(),
              static_cast<std::size_t>(c.expectedWidth) * c.expectedHeight);

    // Copies in and out of an empty texture do nothing harmful.
    Graphics::blit(texture, target);
    // Starts at 3 by 3 so that the width check shows readPixels resizing it, down to 0 for an
    // empty target.
    Texture2D back(3, 3);
    Graphics::readPixels(target, back);
    EXPECT_EQ(back.width(), c.expectedWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureSize,
                         ::testing::Values(SizeCase{0, 0, 0, 0}, SizeCase{0, 16, 0, 0},
                                           SizeCase{16, 0, 0, 0}, SizeCase{-4, 8, 0, 0},
                                           SizeCase{100000, 2, 0, 0},
                                           SizeCase{std::numeric_limits<int>::min(), 1, 0, 0},
                                           SizeCase{1, 1, 1, 1}, SizeCase{3, 2, 3, 2}));

TEST(Texture2D, RowsAreStoredBottomFirstAndPixelsClampAtTheEdges) {
    Texture2D t(2, 2);
    t.setPixel(0, 0, Color::red());     // bottom left
    t.setPixel(1, 1, Color::blue());    // top right
    // Writing outside is ignored, but reading outside is clamped, as the getPixel calls below
    // show.
    t.setPixel(5, -1, Color::green());  // outside: ignored
    const auto raw = t.rawData();
    EXPECT_EQ(raw[0], 255);  // first bytes are the bottom-left pixel's red
    // Pixel (1, 1) is number 1 * 2 + 1 = 3, so it starts at byte 12 and its blue is byte 14.
    EXPECT_EQ(raw[(1 * 2 + 1) * 4 + 2], 255);
    EXPECT_EQ(t.getPixel(-3, -3), Color::red());
    EXPECT_EQ(t.getPixel(9, 9), Color::blue());
    EXPECT_EQ(t.getPixelBilinear(std::numeric_limits<float>::quiet_NaN(), 0), Color::clear());
}

TEST(Texture2D, ApplyRaisesTheVersionTheRendererWatches) {
    Texture2D t(2, 2);
    const auto before = t.version();
    t.setPixel(0, 0, Color::red());
    EXPECT_EQ(t.version(), before) << "pixels change without upload until apply";
    t.apply();
    EXPECT_GT(t.version(), before);
}

TEST(Texture2D, LoadRawDataRefusesAMismatchedBuffer) {
    Texture2D t(2, 2);
    // 2 by 2 needs 16 bytes and gets 15, so the texture ends up empty and its former pixels are
    // dropped.
    t.loadRawData(2, 2, std::vector<std::uint8_t>(15, 7));
    EXPECT_EQ(t.width(), 0);
    t.loadRawData(1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(t.width(), 1);
    // The second row starts at byte 4, which holds the value 5.
    EXPECT_EQ(t.getPixel(0, 1), Color::FromBytes(5, 6, 7, 8));
}

TEST(LiveCounts, DestroyImmediateReleasesTexturesAtOnce) {
    // Compared with a starting count, because other objects may already be alive in the process.
    const std::size_t textures = Texture2D::liveCount();
    const std::size_t targets = RenderTexture::liveCount();
    {
        auto t = std::make_shared<Texture2D>(64, 64);
        // A copy has pixels of its own and counts as a second texture.
        auto copy = std::make_shared<Texture2D>(*t);
        auto rt = std::make_shared<RenderTexture>(32, 32);
        rt->create();
        EXPECT_EQ(Texture2D::liveCount(), textures + 2);
        EXPECT_EQ(RenderTexture::liveCount(), targets + 1);

        // The shared pointer still holds the object: destroying it frees the pixels and lowers the
        // count, while the object can still be asked about its state.
        destroyImmediate(*t);
        destroyImmediate(*t);  // a second destroy counts nothing
        destroyImmediate(*rt);
        EXPECT_EQ(Texture2D::liveCount(), textures + 1);
        EXPECT_EQ(RenderTexture::liveCount(), targets);
        EXPECT_FALSE(t->alive());
        EXPECT_TRUE(t->rawData().empty());
        EXPECT_TRUE(rt->rawData().empty()) << "a destroyed target is not created again";
        EXPECT_FALSE(rt->isCreated());
    }
    // The destructors have run by now; the destroyed objects were not counted down a second time,
    // or the totals would fall below the start.
    EXPECT_EQ(Texture2D::liveCount(), textures);
    EXPECT_EQ(RenderTexture::liveCount(), targets);
}

TEST(RenderTexture, ReleaseKeepsTheDescriptionForALaterCreate) {
    RenderTexture rt(8, 4, 16);
    EXPECT_FALSE(rt.isCreated());
    // The first write creates the storage, depth included.
    rt.fill(Color::red());
    EXPECT_TRUE(rt.isCreated());
    EXPECT_EQ(rt.depthData()[0], 1.0f) << "depth starts at the far plane";
    rt.release();
    EXPECT_FALSE(rt.isCreated());
    EXPECT_TRUE(rt.rawData().size() == 8 * 4 * 4) << "touching the pixels creates it again";
    // Only the description survived the release; the red pixels are gone.
    EXPECT_EQ(rt.getPixel(0, 0), Color::clear());
    EXPECT_EQ(rt.width(), 8);
}

// One row of a texture, read back after the blit.
std::vector<Color> row(const RenderTexture& t, int y) {
    std::vector<Color> out;
    for (int x = 0; x < t.width(); ++x)
        out.push_back(t.getPixel(x, y));
    return out;
}

TEST(Blit, ScalesUpWithBilinearFiltering) {
    Texture2D source(2, 1);
    source.setPixel(0, 0, Color::red());
    source.setPixel(1, 0, Color::blue());
    RenderTexture destination(4, 2);
    Graphics::blit(source, destination);
    // Pixel x samples the source at (x + 0.5) * 2 / 4 - 0.5. For x = 1 that is 0.25, so three
    // quarters red and one quarter blue; for x = 0 it is -0.25, which is clamped to red.
    const std::vector<Color> expected = {
        Color::red(), {0.75f, 0, 0.25f, 1}, {0.25f, 0, 0.75f, 1}, Color::blue()};
    for (int y = 0; y < 2; ++y) {
        const auto got = row(destination, y);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectColour(got[i], expected[i]);
    }
}

TEST(Blit, ScalesDownByAveragingNeighbours) {
    Texture2D source(4, 1);
    const std::uint8_t levels[4] = {0, 60, 120, 240};
    for (int x = 0; x < 4; ++x)
        source.setPixel(x, 0, Color::FromBytes(levels[x], 0, 0));
    RenderTexture destination(2, 1);
    Graphics::blit(source, destination);
    // The sample falls at 0.5 * 2 - 0.5 = 0.5, midway between the first two pixels: (0 + 60) / 2 =
    // 30. The other one falls at 2.5 and gives (120 + 240) / 2 = 180.
    expectColour(destination.getPixel(0, 0), Color::FromBytes(30, 0, 0));
    expectColour(destination.getPixel(1, 0), Color::FromBytes(180, 0, 0));
}

TEST(Blit, ReadPixelsCopiesARenderTextureIntoATexture) {
    RenderTexture source(3, 2);
    source.fill(Color::green());
    source.setPixel(2, 1, Color::red());
    // Starts without a size; readPixels gives it that of the source.
    Texture2D read;
    Graphics::readPixels(source, read);
    ASSERT_EQ(read.width(), 3);
    ASSERT_EQ(read.height(), 2);
    EXPECT_EQ(read.getPixel(0, 0), Color::green());
    EXPECT_EQ(read.getPixel(2, 1), Color::red());

    // A render texture copied into a bigger one and read back keeps its corners.
    RenderTexture big(6, 4);
    Graphics::blit(source, big);
    Graphics::readPixels(big, read);
    EXPECT_EQ(read.width(), 6);
    // Doubling puts this sample at (2.25, 1.25), which is clamped to the red corner (2, 1).
    EXPECT_EQ(read.getPixel(5, 3), Color::red());
    EXPECT_EQ(read.getPixel(0, 0), Color::green());
}

TEST(Blit, DeadOrEmptySourcesClearTheDestination) {
    RenderTexture destination(2, 2);
    destination.fill(Color::white());
    Texture2D dead(4, 4);
    dead.fill(Color::red());
    destroyImmediate(dead);
    // The white fill is wiped, so old content can't be mistaken for a successful copy.
    Graphics::blit(dead, destination);
    EXPECT_EQ(destination.getPixel(1, 1), Color::clear());

    destination.fill(Color::white());
    Graphics::blit(destination, destination);  // onto itself: nothing to do
    EXPECT_EQ(destination.getPixel(1, 1), Color::white());

    RenderTexture never(2, 2);
    Texture2D read(5, 5);
    // Unlike rawData, readPixels does not create the storage of its source, so the 5 by 5 texture
    // shrinks to nothing.
    Graphics::readPixels(never, read);
    EXPECT_EQ(read.width(), 0) << "an uncreated target has nothing to read";
}

}  // namespace
}  // namespace korvel
