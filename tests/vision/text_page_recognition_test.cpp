/*
 * Measures how often one page of text is recognised in photographs as the database around it grows
 * from 1 to 12 to 200 targets. pageDatabase fills the database, recognitionRate searches it with a
 * fixed set of rendered views and counts the outcomes, and the test compares the larger databases
 * with the page alone. The photographs are the same for each database, so a difference in the
 * counts comes from the added targets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vision/gray_conversion.h"
#include "platform/vision/procedural_texture.h"
#include "platform/vision/vision_pipeline.h"
#include "vision/text_page.h"

namespace korvel::testing {
namespace {

constexpr int kPageWidth = 600;
constexpr int kPageHeight = 800;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

GrayImage gray(const CameraImage& picture) {
    std::string error;
    return toGray(picture, 0, error);
}

// The page of seed 1, then distractors: other text pages and posters, in turn.
std::shared_ptr<TargetDatabase> pageDatabase(int count) {
    auto database = std::make_shared<TargetDatabase>();
    database->add({"page", "Page", {}, 0.15, 0.2}, gray(textPage(kPageWidth, kPageHeight, 1)));
    for (int i = 1; i < count; ++i) {
        // Seeds go on from 2, since 1 is the page searched for: page-2, poster-3, page-4 and so
        // on.
        const auto seed = static_cast<std::uint64_t>(i + 1);
        const bool text = i % 2 == 1;
        const std::string id = (text ? "page-" : "poster-") + std::to_string(seed);
        database->add({id, id, {}, text ? 0.15 : 0.2, 0.15},
                      text ? gray(textPage(kPageWidth, kPageHeight, seed))
                           : gray(proceduralTexture(640, 480, seed)));
    }
    return database;
}

// A view with no hit at all counts in neither found nor wrong, so the two need not add up to
// views.
struct Rate {
    int found = 0;
    int wrong = 0;
    int views = 0;
};

// Searches photographs of the page of seed 1, from several sides and distances.
Rate recognitionRate(std::shared_ptr<const TargetDatabase> database) {
    struct View {
        double size, yaw, pitch, roll, blur, noise;
    };
    const View views[] = {
        {0.85, 0, 0, 0, 0.0, 2},   {0.8, 25, 10, 5, 0.6, 3},     {0.7, -30, 15, -8, 0.8, 3},
        {0.9, 10, -30, 3, 0.5, 2}, {0.6, 35, 20, 15, 0.7, 4},    {0.75, -15, 35, -20, 0.6, 3},
        {0.95, 5, 5, 90, 0.5, 2},  {0.65, -40, -10, 10, 1.0, 4}, {0.8, 20, -25, -5, 1.2, 3},
        {0.7, 0, 40, 0, 0.6, 3},   {0.85, -20, -20, 30, 0.8, 3}, {0.55, 30, 30, -10, 0.7, 4},
    };
    VisionPipeline session(std::move(database));
    Rate rate;
    // Starts again at 1 for each database, and goes up by one per view, so each view has its own
    // background and grain but the whole set repeats.
    std::uint64_t seed = 1;
    for (const View& v : views) {
        const Homography h =
            pageView(kPageWidth, kPageHeight, kWidth, kHeight, v.size, v.yaw, v.pitch, v.roll);
        const CameraImage photo = photograph(textPage(kPageWidth, kPageHeight, 1), h, kWidth,
                                             kHeight, seed++, v.blur, v.noise);
        const auto hit = session.search(photo);
        ++rate.views;
        if (hit && hit->targetId == "page")
            ++rate.found;
        else if (hit)
            ++rate.wrong;
    }
    return rate;
}

TEST(TextPageRecognition, APageIsRecognisedAsOftenAmongManyTargetsAsAlone) {
    std::vector<Rate> rates;
    for (const int count : {1, 12, 200}) {
        const auto database = pageDatabase(count);
        // A target missing from the database would make the comparison easier than its label says.
        ASSERT_EQ(database->targets().size(), static_cast<std::size_t>(count));
        rates.push_back(recognitionRate(database));
        std::printf("%3d targets: %d of %d photographs recognised, %d wrongly\n", count,
                    rates.back().found, rates.back().views, rates.back().wrong);
    }
    // Integer arithmetic: 12 views * 9 / 10 gives 10, so two misses are allowed.
    EXPECT_GE(rates[0].found, rates[0].views * 9 / 10) << "alone";
    for (std::size_t i = 1; i < rates.size(); ++i) {
        EXPECT_GE(rates[i].found, rates[0].found) << i;
        // Not checked for the page alone, where there is no other target to mistake it for.
        EXPECT_EQ(rates[i].wrong, 0) << i;
    }
}

}  // namespace
}  // namespace korvel::testing
