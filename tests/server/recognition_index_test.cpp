// The inverted-file index: it votes the poster a picture shows first among similar ones, gives
// the same votes once saved and loaded, and refuses a damaged or foreign file, which the
// catalog then builds again.
#include <fstream>

#include <gtest/gtest.h>

#include "camera_picture.h"
#include "platform/vision/feature_extractor.h"
#include "server_harness.h"
#include "target_set.h"
#include "targets/recognition_index.h"
#include "targets/recognition_query.h"

namespace korvel::server::testing {
namespace {

// Slot i holds the poster of seed i + 1, so seeds 1 to 40 fill slots 0 to 39.
constexpr int kTargets = 40;

// Takes the generated picture through the server's own form reader before extracting features, so
// the index is asked with what a real upload would give. If the reader returns anything but a
// query, std::get throws and the test fails.
FeatureSet pictureFeatures(std::uint64_t seed) {
    SyntheticKeyframe k;
    k.distance = 1.5;
    k.pitch = 25;
    k.yaw = 10;
    const CameraPicture picture = generatedPosterPicture(seed, k);
    MultipartForm form;
    form.parts.push_back({"picture", "c.jpg", "image/jpeg", picture.jpeg});
    const auto query = std::get<RecognitionQuery>(readRecognitionQuery(form));
    return FeatureExtractor({1000, 12}).extract(query.picture);
}

class RecognitionIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const TargetSet set(dir_ / "cache");
        for (int i = 0; i < kTargets; ++i)
            features_.push_back(set.features(1 + static_cast<std::uint64_t>(i)));
        // A second loop on purpose: growing `features_` may move its elements, so their addresses
        // are taken only once it is full.
        for (const FeatureSet& f : features_)
            slots_.push_back(&f);
    }

    TempDir dir_;
    std::vector<FeatureSet> features_;
    // Points into `features_` and owns nothing; that vector must not change size after SetUp.
    std::vector<const FeatureSet*> slots_;
};

TEST_F(RecognitionIndexTest, ThePictureOfATargetVotesForItFirstAndASavedIndexVotesTheSame) {
    const RecognitionIndex built(slots_);
    EXPECT_EQ(built.slots(), static_cast<std::size_t>(kTargets));
    ASSERT_TRUE(built.save(dir_ / "a.idx"));
    // Loading takes the number of slots the caller expects, which the file has to match.
    const auto loaded = RecognitionIndex::load(dir_ / "a.idx", kTargets);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->rows(), built.rows());
    for (const std::uint64_t seed : {2u, 12u, 30u}) {
        SCOPED_TRACE(seed);
        const FeatureSet frame = pictureFeatures(seed);
        const auto votes = built.candidates(frame, 8, 4);
        ASSERT_FALSE(votes.empty());
        // Seed 12, for example, must come first as target 11.
        EXPECT_EQ(votes.front().target, static_cast<int>(seed - 1));
        // Each vote names a frame feature and one of the target's indexed features.
        for (const auto& [f, t] : votes.front().matches) {
            EXPECT_LT(static_cast<std::size_t>(f), frame.size());
            EXPECT_LT(static_cast<std::size_t>(t), features_[seed - 1].size());
        }
        // The same frame and limits go to both indexes, so the lists must agree in length, order
        // and matched pairs, not only in the winner.
        const auto again = loaded->candidates(frame, 8, 4);
        ASSERT_EQ(again.size(), votes.size());
        for (std::size_t i = 0; i < votes.size(); ++i) {
            EXPECT_EQ(again[i].target, votes[i].target);
            EXPECT_EQ(again[i].matches, votes[i].matches);
        }
    }
}

TEST_F(RecognitionIndexTest, DamagedOrForeignFilesAreRefused) {
    ASSERT_TRUE(RecognitionIndex(slots_).save(dir_ / "a.idx"));
    const std::string whole = readFile(dir_ / "a.idx");
    // Writes the bytes over the previous case's file and expects a null result. The intact a.idx
    // is left alone for the last check.
    const auto refused = [&](const std::string& name, const std::string& bytes, std::size_t slots) {
        SCOPED_TRACE(name);
        std::ofstream(dir_ / "b.idx", std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(RecognitionIndex::load(dir_ / "b.idx", slots), nullptr);
    };
    // The length stays the same, so a check of the file size can't be what refuses it. The byte
    // becomes 127, while the last valid slot is 39.
    std::string foreignOwner = whole;
    // The last row's owner names a slot past the targets.
    foreignOwner[foreignOwner.size() - 1] = '\x7f';
    std::string earlierKind = whole;
    earlierKind[7] = '2';
    refused("cut short", whole.substr(0, whole.size() - 100), kTargets);
    refused("a byte too many", whole + "x", kTargets);
    // The bytes are untouched here; only the expected count differs, 41 against the 40 that were
    // saved.
    refused("another number of targets", whole, kTargets + 1);
    refused("an owner outside the targets", foreignOwner, kTargets);
    refused("an index of an earlier kind", earlierKind, kTargets);
    refused("empty", "", kTargets);
    EXPECT_EQ(RecognitionIndex::load(dir_ / "missing.idx", kTargets), nullptr);
    // The control: the undamaged file still loads, so the refusals above come from the damage and
    // not from a loader that refuses everything.
    EXPECT_NE(RecognitionIndex::load(dir_ / "a.idx", kTargets), nullptr);
}

TEST_F(RecognitionIndexTest, TargetsWithoutFeaturesAreNeverVotedFor) {
    // Only the middle slot has features, those of seed 2. Null slots still count, which gives 3
    // slots and keeps a target's number equal to its position.
    std::vector<const FeatureSet*> some = {nullptr, slots_[1], nullptr};
    const RecognitionIndex index(some);
    EXPECT_EQ(index.slots(), 3u);
    const auto votes = index.candidates(pictureFeatures(2), 8, 4);
    ASSERT_FALSE(votes.empty());
    for (const auto& c : votes)
        EXPECT_EQ(c.target, 1);
    // With no features in any slot the list of votes must simply be empty.
    EXPECT_TRUE(RecognitionIndex({nullptr, nullptr}).candidates(pictureFeatures(2), 1, 4).empty());
}

}  // namespace
}  // namespace korvel::server::testing
