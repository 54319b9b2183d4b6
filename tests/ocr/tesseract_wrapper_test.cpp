/*
 * Runs the OCR wrapper on rendered pictures and checks both the text it returns and the green
 * frames it draws into the picture it was given. Init has to succeed before Recognize gives a
 * result, so the failure tests use wrappers of their own, while the recognition tests share one
 * engine opened for the suite. Pixel checks read the raw bytes, whose rows run bottom-up. The
 * outline drawing is also tested alone, on small white pictures.
 */
#include "ocr/tesseract_wrapper.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/texture2d.h"
#include "ocr/ocr_test_data.h"
#include "ocr/rendered_text.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using testing::kSystemTessdata;
using testing::renderText;

constexpr Color kGreen{0, 1, 0, 1};

// Four bytes per pixel and no padding between rows: on a picture 20 wide, pixel (2, 3) starts at
// byte (3 * 20 + 2) * 4 = 248. The match is exact, so a blended green does not count.
bool isGreen(const Texture2D& t, int x, int y) {
    const auto p = t.rawData().subspan((static_cast<std::size_t>(y) * t.width() + x) * 4, 4);
    return p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255;
}

// Rows (bottom-up) that hold a green pixel.
std::vector<int> greenRows(const Texture2D& t) {
    std::vector<int> rows;
    for (int y = 0; y < t.height(); ++y) {
        for (int x = 0; x < t.width(); ++x) {
            if (isGreen(t, x, y)) {
                rows.push_back(y);
                // One hit is enough. Leaving here lists each row once, and the rows stay in
                // ascending order, which the search for neighbouring rows relies on.
                break;
            }
        }
    }
    return rows;
}

TEST(TesseractWrapperTest, InitFailuresSayWhy) {
    TesseractWrapper blank;
    EXPECT_FALSE(blank.Init("eng", " \t "));
    EXPECT_EQ(blank.GetErrorMessage(), "Invalid DataPath");
    // The new instance stays open until the next Init or Close.
    EXPECT_TRUE(blank.hasInstance());

    TesseractWrapper noData;
    const auto missing = std::filesystem::temp_directory_path() / "korvel-no-tessdata/";
    EXPECT_FALSE(noData.Init("eng", missing.string()));
    // The message is an optional, so its presence must be asserted before the lines below
    // dereference it.
    ASSERT_TRUE(noData.GetErrorMessage());
    EXPECT_TRUE(noData.GetErrorMessage()->starts_with("TessAPIInit failed. Output: "))
        << *noData.GetErrorMessage();
    // The text after the prefix must not be the number 0, which would hide that the call failed.
    EXPECT_NE(*noData.GetErrorMessage(), "TessAPIInit failed. Output: 0");
    EXPECT_FALSE(noData.hasInstance());
    EXPECT_FALSE(noData.Recognize(std::make_shared<Texture2D>(8, 8)));
}

TEST(TesseractWrapperTest, WithoutInstanceThePictureIsNotTouched) {
    TesseractWrapper wrapper;
    auto picture = renderText(200, 80, {{"Hello", 50}});
    // A real copy is needed: the wrapper works on the same shared picture, so a span kept from
    // before would only be compared with itself.
    const std::vector<std::uint8_t> before(picture->rawData().begin(), picture->rawData().end());
    EXPECT_FALSE(wrapper.Recognize(picture));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picture->rawData().begin()));
    EXPECT_FALSE(wrapper.GetHighlightedTexture());
    EXPECT_FALSE(wrapper.GetErrorMessage());
}

class RecognitionTest : public ::testing::Test {
  protected:
    // Runs once for the suite, so every test below uses the same engine and must not depend on
    // what an earlier one left in it.
    static void SetUpTestSuite() {
        wrapper_ = new TesseractWrapper;
        // A second Init closes the first instance and opens a new one.
        ASSERT_TRUE(wrapper_->Init("eng", kSystemTessdata.string()));
        ASSERT_TRUE(wrapper_->Init("eng", kSystemTessdata.string()));
    }
    static void TearDownTestSuite() {
        delete wrapper_;
        wrapper_ = nullptr;
    }
    static TesseractWrapper* wrapper_;
};
TesseractWrapper* RecognitionTest::wrapper_ = nullptr;

TEST_F(RecognitionTest, TwoLinesComeBackInReadingOrderFramedInGreen) {
    testing::LogCapture log;
    constexpr int kHeight = 260;
    auto picture = renderText(900, kHeight, {{"Hello World", 80}, {"contact@korvel.fr", 190}});
    const auto text = wrapper_->Recognize(picture);
    ASSERT_TRUE(text);
    // Each word is followed by a space, the last one included, and the line change adds nothing
    // else.
    EXPECT_EQ(*text, "Hello World contact@korvel.fr ");
    // The same pointer comes back: the frames are drawn into the caller's picture, not into a
    // copy.
    EXPECT_EQ(wrapper_->GetHighlightedTexture(), picture);
    EXPECT_TRUE(log.contains("Hello -> ")) << log.text();
    EXPECT_TRUE(log.contains("contact@korvel.fr -> ")) << log.text();

    // Frames lie around their lines: the top line (baseline 80 from the top) lies in the upper
    // rows, which are the higher bottom-up rows; no frame reaches the blank middle or edges.
    const std::vector<int> rows = greenRows(*picture);
    ASSERT_FALSE(rows.empty());
    const auto inBand = [&](int fromTop, int toTop) {
        return std::any_of(rows.begin(), rows.end(), [&](int y) {
            // Turns a bottom-up row into a distance from the top: with a height of 260, row 259
            // becomes 0 and row 180 becomes 79.
            const int top = kHeight - 1 - y;
            return top >= fromTop && top <= toTop;
        });
    };
    EXPECT_TRUE(inBand(40, 100));
    EXPECT_TRUE(inBand(150, 210));
    EXPECT_FALSE(inBand(0, 25));
    EXPECT_FALSE(inBand(110, 135));
    EXPECT_FALSE(inBand(230, kHeight - 1));
    // The outline is three pixels thick: the first green row starts a run of three.
    const int first = rows.front();
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), first + 1) != rows.end());
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), first + 2) != rows.end());
}

// One engine reads pictures of changing sizes in turn: each is read whole, with nothing left of
// the one before.
TEST_F(RecognitionTest, PicturesOfChangingSizesAreEachReadWhole) {
    struct Case {
        int width;
        int height;
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {900, 200, "contact@korvel.fr", "contact@korvel.fr "},
        {320, 120, "Bonjour", "Bonjour "},
        {360, 300, "Paris", "Paris "},
        {900, 200, "Hello World", "Hello World "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto text = wrapper_->Recognize(renderText(c.width, c.height, {{c.line, 90}}));
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.text);
    }
}

TEST_F(RecognitionTest, ABlankPictureGivesNothingAndStaysAsItWas) {
    auto picture = std::make_shared<Texture2D>(300, 120);
    picture->fill(Color::white());
    const std::vector<std::uint8_t> before(picture->rawData().begin(), picture->rawData().end());
    const auto text = wrapper_->Recognize(picture);
    // Finding no words is still a successful read: the optional holds a value, unlike the result
    // without an instance.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picture->rawData().begin()));
}

TEST(DrawLinesTest, DrawsTheOutlineInsideTheRectangleAndSkipsWhatFallsOutside) {
    struct Case {
        const char* name;
        Rect rect;
        int thickness;
        std::vector<std::pair<int, int>> green;
        std::vector<std::pair<int, int>> untouched;
    };
    // The far corner is x + width, y + height, itself included: {2, 3, 10, 6} ends at (12, 9).
    // Thickness grows inwards, so 3 covers columns 2 to 4 and 10 to 12 and leaves (5, 6) white.
    // {-5, -5, 8, 8} ends at (3, 3), so only its right and top-row edges, two pixels thick, show
    // in the picture.
    const Case cases[] = {
        {"inside",
         {2, 3, 10, 6},
         3,
         {{2, 3}, {12, 9}, {4, 5}, {10, 7}, {7, 3}, {2, 6}},
         {{5, 6}, {1, 3}, {13, 9}, {7, 10}}},
        {"thickness one", {2, 3, 10, 6}, 1, {{2, 3}, {12, 9}}, {{3, 4}, {11, 8}}},
        {"clipped at the corner", {-5, -5, 8, 8}, 2, {{3, 0}, {0, 3}, {2, 2}}, {{0, 0}, {4, 4}}},
        {"past the far edges", {14, 14, 10, 10}, 2, {{14, 14}, {15, 19}}, {{16, 16}}},
        {"wholly outside", {40, 40, 5, 5}, 3, {}, {{0, 0}, {19, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D picture(20, 20);
        picture.fill(Color::white());
        const auto versionBefore = picture.version();
        TesseractWrapper::DrawLines(picture, c.rect, kGreen, c.thickness);
        // Holds for each case, even the rectangle wholly outside that changes no pixel.
        EXPECT_GT(picture.version(), versionBefore);
        for (auto [x, y] : c.green)
            EXPECT_TRUE(isGreen(picture, x, y)) << x << "," << y;
        for (auto [x, y] : c.untouched)
            EXPECT_EQ(picture.getPixel(x, y), Color::white()) << x << "," << y;
    }
}

}  // namespace
}  // namespace korvel
