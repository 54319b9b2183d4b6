// The target set generator: distinct posters, the same for the same seed, their features
// extracted once.
#include <gtest/gtest.h>

#include "server_harness.h"
#include "target_set.h"

namespace korvel::server::testing {
namespace {

TEST(TargetSet, PostersAreDistinctReproducibleAndTheirFeaturesCachedOnce) {
    EXPECT_EQ(TargetSet::poster(5).pixels, TargetSet::poster(5).pixels);
    // 5 and 7 are both odd and 6 and 8 both even, so a poster that depended only on the seed's
    // parity would fail here.
    for (const auto& [a, b] : {std::pair{5u, 7u}, std::pair{6u, 8u}, std::pair{5u, 6u}})
        EXPECT_NE(TargetSet::poster(a).pixels, TargetSet::poster(b).pixels) << a << " " << b;
    TempDir cache;
    const TargetSet set(cache.path());
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        const FeatureSet first = set.features(seed);
        EXPECT_GE(static_cast<int>(first.size()), TargetStore::kMinFeatures) << seed;
        // A second TargetSet on the same folder must give the same descriptors as the first.
        EXPECT_EQ(TargetSet(cache.path()).features(seed).descriptors, first.descriptors);
    }
    // Four seeds, each asked for twice, leave four entries: the second request adds nothing to the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.path()),
                            std::filesystem::directory_iterator()),
              4);
}

}  // namespace
}  // namespace korvel::server::testing
