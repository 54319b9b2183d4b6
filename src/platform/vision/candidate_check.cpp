#include "platform/vision/candidate_check.h"

#include <vector>

namespace korvel {

namespace {

constexpr int kPrefilterInliers = 8;
constexpr int kHintInliers = 12;
constexpr float kHintInlierRatio = 0.3f;
constexpr int kWeakHintInliers = 45;

}  // namespace

std::optional<Detection> roughAgreement(const TargetMatcher& matcher, const FeatureSet& frame,
                                        int frameWidth, int frameHeight, const Target& target,
                                        const TargetIndex::Candidate& candidate) {
    std::vector<Point2> picture;
    std::vector<Point2> camera;
    picture.reserve(candidate.matches.size());
    camera.reserve(candidate.matches.size());
    for (const auto& [f, t] : candidate.matches) {
        if (static_cast<std::size_t>(t) >= target.features.size() ||
            static_cast<std::size_t>(f) >= frame.size()) {
            continue;
        }
        const Keypoint& a = target.features.keypoints[static_cast<std::size_t>(t)];
        const Keypoint& b = frame.keypoints[static_cast<std::size_t>(f)];
        picture.push_back({a.x, a.y});
        camera.push_back({b.x, b.y});
    }
    return matcher.verify(picture, camera, frameWidth, frameHeight, target, candidate.target,
                          kPrefilterInliers, 0.0f);
}

std::optional<Detection> confirmCandidate(const TargetMatcher& matcher, const FeatureSet& frame,
                                          int frameWidth, int frameHeight, const Target& target,
                                          const TargetIndex::Candidate& candidate,
                                          const std::optional<Detection>& rough) {
    // On pictures without the target, chance agreements among the index's neighbours are a
    // small share of them, and guided matching from such a hint finds a few dozen chance
    // inliers at most: a weak hint, or none, must lead to many more.
    const int agreeing = rough ? rough->inliers() : 0;
    const bool strong = agreeing >= kHintInliers &&
                        agreeing >= kHintInlierRatio * static_cast<float>(candidate.votes);
    auto detection = matcher.match(frame, frameWidth, frameHeight, target, candidate.target,
                                   rough ? &*rough : nullptr);
    if (!detection || (!strong && detection->inliers() < kWeakHintInliers))
        return std::nullopt;
    return detection;
}

}  // namespace korvel
