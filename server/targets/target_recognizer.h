#pragma once

#include <optional>

#include "platform/vision/target_matcher.h"
#include "platform/vision/vision_types.h"
#include "targets/app_targets.h"
#include "targets/target_store.h"

namespace korvel::server {

// A target verified in a camera picture.
struct Recognition {
    StoredTarget target;
    Detection detection;  // in the picture's pixels
};

// Recognises one camera picture against an application's targets: the picture's features vote
// through the compact index, and the best candidates, ranked by the agreement of their votes,
// are verified two at a time, each on its own thread, against their full features by the same
// homography verification and pose check as the client's own recognition, until one holds.
// Only a verified target is ever answered.
class TargetRecognizer {
  public:
    static constexpr int kMaxCandidates = 4;

    explicit TargetRecognizer(const TargetStore& store) : store_(store) {}

    std::optional<Recognition> recognise(const AppTargets& targets, const GrayImage& picture,
                                         const CameraIntrinsics& intrinsics) const;

  private:
    std::optional<Recognition> search(const AppTargets& targets, const GrayImage& picture,
                                      const CameraIntrinsics& intrinsics) const;

    const TargetStore& store_;
    TargetMatcher matcher_;
};

}  // namespace korvel::server
