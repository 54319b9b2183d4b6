#pragma once

#include <optional>

#include "platform/vision/target_index.h"
#include "platform/vision/target_matcher.h"

namespace korvel {

// The two steps that turn a candidate of a nearest-neighbour index into a recognition, shared by
// every recogniser so that local and server recognition accept exactly the same pictures.
//
// The index's own neighbours fitted to a homography: their inliers rank the candidates and hint
// the full match where it lies; they never rule a candidate out.
std::optional<Detection> roughAgreement(const TargetMatcher& matcher, const FeatureSet& frame,
                                        int frameWidth, int frameHeight, const Target& target,
                                        const TargetIndex::Candidate& candidate);

// The full match of a candidate, kept only when RANSAC verifies it and, when the rough agreement
// was weak, with many more inliers than chance gives.
std::optional<Detection> confirmCandidate(const TargetMatcher& matcher, const FeatureSet& frame,
                                          int frameWidth, int frameHeight, const Target& target,
                                          const TargetIndex::Candidate& candidate,
                                          const std::optional<Detection>& rough);

}  // namespace korvel
