#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/vision/target_database.h"

namespace korvel {

// Nearest-neighbour index (FLANN clustering trees) over the descriptors of every target, so that a
// camera picture is compared with a few likely targets instead of all of them.
class TargetIndex {
  public:
    struct Candidate {
        int target = -1;  // position in the database
        int votes = 0;    // frame descriptors whose nearest neighbour belongs to the target
        // Those neighbours: (frame keypoint, target keypoint), a rough correspondence set,
        // closest descriptors first.
        std::vector<std::pair<int, int>> matches;
    };

    explicit TargetIndex(const TargetDatabase& database);
    ~TargetIndex();
    TargetIndex(const TargetIndex&) = delete;
    TargetIndex& operator=(const TargetIndex&) = delete;

    // Targets with at least `minVotes`, most voted first, at most `maxCandidates`.
    std::vector<Candidate> candidates(const FeatureSet& frame, int minVotes,
                                      int maxCandidates) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel
