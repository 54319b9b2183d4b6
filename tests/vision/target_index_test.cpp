/*
 * Checks the search for a poster among many, in two steps. Rendered camera pictures are turned
 * grey, their features extracted and given to TargetIndex, whose first candidate must be the
 * poster in view; a VisionPipeline on the same database must then recognise it from the same
 * picture. An empty database must give no candidates at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/vision/feature_extractor.h"
#include "platform/vision/gray_conversion.h"
#include "platform/vision/procedural_texture.h"
#include "platform/vision/target_index.h"
#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

constexpr int kTargets = 80;

TEST(TargetIndex, AmongManyTargetsThePosterInViewIsTheFirstCandidateAndIsRecognised) {
    const auto database = posterDatabase(kTargets);
    ASSERT_EQ(database->targets().size(), static_cast<std::size_t>(kTargets));
    const TargetIndex index(*database);
    const FeatureExtractor extractor({1000, 12});
    VisionPipeline session(database);
    for (const std::uint64_t seed : {3u, 27u, 55u, 80u}) {
        SCOPED_TRACE(seed);
        SyntheticKeyframe k;
        k.distance = 2.2;
        k.pitch = 25.0;
        // Gives each poster a different turn: seeds 3, 27, 55 and 80 yield 21, 9, 25 and 20
        // degrees.
        k.yaw = static_cast<double>(seed * 7 % 90);
        SyntheticCamera camera(posterScript(seed, 640, 480, {k}));
        const CameraImage picture = camera.render(k);
        std::string error;
        const auto candidates =
            index.candidates(extractor.extract(toGray(picture, 640, error)), 8, 4);
        ASSERT_FALSE(candidates.empty());
        // A candidate names its target by position in targets(), not by id.
        EXPECT_EQ(database->targets()[static_cast<std::size_t>(candidates[0].target)].record.id,
                  posterId(seed));
        // Each vote must be backed by one match, so the two counts agree.
        EXPECT_EQ(static_cast<std::size_t>(candidates[0].votes), candidates[0].matches.size());
        // The session gets the intrinsics of the camera that rendered the picture before it
        // searches.
        session.setIntrinsics(camera.intrinsics());
        const auto hit = session.search(picture);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->targetId, posterId(seed));
    }
}

TEST(TargetIndex, AnEmptyDatabaseHasNoCandidates) {
    const TargetDatabase empty;
    const TargetIndex index(empty);
    // A textured picture is used so that the empty result comes from the database, not from a lack
    // of features.
    const CameraImage picture = proceduralTexture(320, 240, 9);
    std::string error;
    EXPECT_TRUE(
        index.candidates(FeatureExtractor({500, 12}).extract(toGray(picture, 0, error)), 1, 4)
            .empty());
}

}  // namespace
}  // namespace korvel::testing
