#include <gtest/gtest.h>

#include <iostream>

#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

// Bounds of the unsmoothed pose on moderate sequences, for a 640 x 480 camera. Rotation is the
// weak part of a poster seen face on from afar: its tilt shows only through slight perspective.
constexpr double kMaxMeanTranslation = 1.5;  // % of the marker width
constexpr double kMaxTranslation = 3.0;
constexpr double kMaxMeanRotation = 6.5;  // degrees
constexpr double kMaxRotation = 8.0;

const std::shared_ptr<TargetDatabase>& fivePosters() {
    static const auto database = posterDatabase(5);
    return database;
}

TEST(AccuracyTable, SyntheticSequencesAreRecognisedWithAccuratePosesAndNeverConfused) {
    AccuracySummary summary;
    for (const auto& sequence : accuracyCases()) {
        // Few pictures per sequence keep the test quick; the benchmark tool runs longer ones.
        summary.rows.push_back(
            measureCase(fivePosters(), sequence, 640, 480, sequence.moderate ? 3 : 2));
    }
    std::cout << formatAccuracy(summary);
    EXPECT_GE(summary.moderateRate(), 0.95);
    for (const auto& row : summary.rows) {
        SCOPED_TRACE(row.sequence.name);
        EXPECT_EQ(row.wrong, 0) << "a picture was taken for another poster";
        if (!row.sequence.moderate)
            continue;
        EXPECT_GE(row.framesToFirst, 1);
        EXPECT_LE(row.framesToFirst, 2);
        ASSERT_GT(row.posesMeasured, 0);
        EXPECT_LE(row.translationError, kMaxMeanTranslation);
        EXPECT_LE(row.maxTranslationError, kMaxTranslation);
        EXPECT_LE(row.rotationError, kMaxMeanRotation);
        EXPECT_LE(row.maxRotationError, kMaxRotation);
    }
}

TEST(AccuracyTable, PicturesWithoutAnyTargetAreNeverRecognised) {
    EXPECT_EQ(falseRecognitions(fivePosters(), 320, 240, 120), 0);
}

TEST(AccuracyTable, SmoothingLowersTheJitterOfAStillCamera) {
    const Jitter j = measureJitter(fivePosters(), 640, 480, 24);
    std::cout << "jitter: position " << j.rawPosition << " % raw, " << j.smoothPosition
              << " % smoothed; rotation " << j.rawRotation << " deg raw, " << j.smoothRotation
              << " deg smoothed\n";
    EXPECT_GT(j.rawPosition, 0.0) << "the camera noise moves the raw pose";
    EXPECT_LT(j.smoothPosition, j.rawPosition);
    EXPECT_LT(j.smoothRotation, j.rawRotation);
    EXPECT_LT(j.smoothPosition, 1.0);
    EXPECT_LT(j.smoothRotation, 0.5);
}

TEST(AccuracyTable, LosingTheTargetIsReportedWithinAFewPictures) {
    const int delay = lostDelayFrames(fivePosters(), 640, 480);
    EXPECT_GE(delay, VisionPipeline::Settings{}.lostAfter) << "one bad picture must not lose it";
    EXPECT_LE(delay, VisionPipeline::Settings{}.lostAfter + 2);
}

}  // namespace
}  // namespace korvel::testing
