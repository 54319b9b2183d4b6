#include "platform/vision/vision_pipeline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "platform/vision/candidate_check.h"
#include "platform/vision/feature_extractor.h"
#include "platform/vision/flow_tracker.h"
#include "platform/vision/focal_length_estimator.h"
#include "platform/vision/gray_conversion.h"
#include "platform/vision/homography_check.h"
#include "platform/vision/one_euro_filter.h"
#include "platform/vision/picture_alignment.h"
#include "platform/vision/pose_conversion.h"
#include "platform/vision/pose_solver.h"
#include "platform/vision/target_index.h"
#include "platform/vision/target_matcher.h"
#include "platform/vision/tracking_hysteresis.h"

namespace korvel {

namespace {

constexpr int kFrameFeatures = 1000;
// Narrower pictures hold no target that could be verified, and the feature pyramid cannot be
// built on pictures a few pixels high.
constexpr int kMinSearchSide = 16;
constexpr int kMinVotes = 8;
constexpr int kMaxCandidates = 4;
// Re-finding the target already followed is held to a lower bar than recognising one.
constexpr int kRedetectMinInliers = 15;
constexpr int kFlowMinInliers = 12;
constexpr float kFlowMinInlierRatio = 0.5f;
constexpr double kFlowRansacThreshold = 1.5;
// Target points closer than this, in reference pixels, are one feature.
constexpr float kSamePoint = 0.5f;
// Target points found by detections that the followed points may stand for at most: past it
// the oldest detections weigh less, so that a slow drift can still be corrected.
constexpr int kMaxSupport = 300;

// Puts the points on the verified homography. Each followed point drifts on its own, under blur
// along the edges it sits on, and enough of them drifting alike bend the point pattern until the
// mirrored pose fits it best; on the homography they only move as the whole target does.
void alignToHomography(Detection& detection) {
    for (std::size_t i = 0; i < detection.picturePoints.size(); ++i) {
        Point2 p;
        if (projectPoint(detection.homography, detection.picturePoints[i], p))
            detection.imagePoints[i] = p;
    }
}

}  // namespace

struct VisionPipeline::Impl {
    Impl(std::shared_ptr<const TargetDatabase> db, Settings s)
        : database(std::move(db)),
          settings(s),
          extractor({kFrameFeatures, 12}),
          index(*database),
          hysteresis(s.foundAfter, s.lostAfter) {}

    std::shared_ptr<const TargetDatabase> database;
    Settings settings;
    FeatureExtractor extractor;
    TargetIndex index;
    TargetMatcher matcher;
    // Followed points drift a little each picture; a tight threshold drops those that did.
    TargetMatcher flowMatcher{{.ransacThreshold = kFlowRansacThreshold}};
    FlowTracker flow;
    TrackingHysteresis hysteresis;
    PoseFilter filter;
    std::optional<CameraIntrinsics> calibration;
    FocalLengthEstimator focal;
    bool recognition = true;
    int tracked = -1;
    std::string trackedId;
    int framesSinceDetection = 0;
    // Target points found by the detections the followed points come from.
    int support = 0;
    std::optional<Pose> lastPose;
    std::optional<MarkerPose> lastMarker;  // unsmoothed, of the last picture it was seen in
    bool warnedEmpty = false;

    GrayImage gray(const CameraImage& frame, std::string& error) const {
        GrayImage out = toGray(frame, settings.processingWidth, error);
        if (!out.empty() && (out.width < kMinSearchSide || out.height < kMinSearchSide)) {
            error = "camera picture " + std::to_string(frame.width) + "x" +
                    std::to_string(frame.height) + " is too small to search (" +
                    std::to_string(out.width) + "x" + std::to_string(out.height) +
                    " once scaled, at least " + std::to_string(kMinSearchSide) +
                    " pixels a side needed)";
            return {};
        }
        return out;
    }
    CameraIntrinsics intrinsics(int fullWidth, int fullHeight, int width, int height) const;
    // Takes a verified view of `target` into the field-of-view estimate of an uncalibrated camera.
    void observe(const Detection& detection, const Target& target, const GrayImage& image) {
        if (!calibration && settings.estimateFieldOfView) {
            focal.add(detection.homography, image.width, image.height, target.referenceWidth,
                      target.referenceHeight, target.record.width, target.record.height);
        }
    }
    std::optional<Detection> redetect(const FeatureSet& features, const GrayImage& gray) const;
    // The points followed into a picture and those re-detected in it, verified together; the
    // followed ones weigh as much as the target points found before.
    Detection merge(const Detection& followed, const Detection& redetected, const GrayImage& gray,
                    const Target& target);

    struct Hit {
        Detection detection;
        MarkerPose pose;
    };
    // The first candidate of the index that a verified homography and a pose confirm, the
    // candidates taken in the order of their rough agreement.
    std::optional<Hit> recognise(const FeatureSet& features, const GrayImage& gray,
                                 const PoseSolver& solver) const;
};

std::optional<VisionPipeline::Impl::Hit> VisionPipeline::Impl::recognise(
    const FeatureSet& features, const GrayImage& image, const PoseSolver& solver) const {
    const auto& targets = database->targets();
    const auto candidates = index.candidates(features, kMinVotes, kMaxCandidates);
    std::vector<std::optional<Detection>> rough;
    for (const auto& c : candidates) {
        rough.push_back(roughAgreement(matcher, features, image.width, image.height,
                                       targets[static_cast<std::size_t>(c.target)], c));
    }
    const auto agreeing = [&](std::size_t i) { return rough[i] ? rough[i]->inliers() : 0; };
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return agreeing(a) > agreeing(b); });
    for (const std::size_t i : order) {
        const TargetIndex::Candidate& c = candidates[i];
        const Target& target = targets[static_cast<std::size_t>(c.target)];
        auto detection =
            confirmCandidate(matcher, features, image.width, image.height, target, c, rough[i]);
        if (!detection)
            continue;
        auto pose = solver.solve(detection->picturePoints, detection->imagePoints, target);
        if (pose)
            return Hit{std::move(*detection), *pose};
    }
    return std::nullopt;
}

CameraIntrinsics VisionPipeline::Impl::intrinsics(int fullWidth, int fullHeight, int width,
                                                  int height) const {
    if (calibration) {
        const double calibratedAspect =
            static_cast<double>(calibration->width) / calibration->height;
        const double aspect = static_cast<double>(fullWidth) / fullHeight;
        if (std::fabs(calibratedAspect - aspect) < 0.01)
            return calibration->scaledTo(width, height);
    }
    const auto estimated = settings.estimateFieldOfView ? focal.verticalFovDegrees() : std::nullopt;
    return CameraIntrinsics::fromVerticalFov(width, height,
                                             estimated.value_or(settings.defaultVerticalFov));
}

std::optional<Detection> VisionPipeline::Impl::redetect(const FeatureSet& features,
                                                        const GrayImage& image) const {
    TargetMatcher::Settings s = matcher.settings();
    s.minInliers = kRedetectMinInliers;
    const Target& target = database->targets()[static_cast<std::size_t>(tracked)];
    return TargetMatcher(s).match(features, image.width, image.height, target, tracked);
}

Detection VisionPipeline::Impl::merge(const Detection& followed, const Detection& redetected,
                                      const GrayImage& image, const Target& target) {
    // A re-detection replacing the followed points outright would, under blur, trade a few
    // hundred points for the few dozen features still found, and their error would then be
    // followed until the next one. Merged, each detection adds what it found to those before,
    // so that their errors average out; a target point found again replaces its followed copy.
    // One on as many points as the followed ones may stand for at most, as in a sharp picture,
    // still replaces them.
    std::vector<Point2> picture = redetected.picturePoints;
    std::vector<Point2> camera = redetected.imagePoints;
    const int kept = std::min(support, kMaxSupport - redetected.inliers());
    const std::size_t stride = kept > 0
                                   ? std::max<std::size_t>(1, followed.picturePoints.size() / kept)
                                   : followed.picturePoints.size();
    for (std::size_t i = 0; kept > 0 && i < followed.picturePoints.size(); i += stride) {
        const Point2 p = followed.picturePoints[i];
        const bool again = std::any_of(
            redetected.picturePoints.begin(), redetected.picturePoints.end(), [&](Point2 q) {
                return std::fabs(q.x - p.x) < kSamePoint && std::fabs(q.y - p.y) < kSamePoint;
            });
        if (again)
            continue;
        picture.push_back(p);
        camera.push_back(followed.imagePoints[i]);
    }
    auto both = matcher.verify(picture, camera, image.width, image.height, target, tracked,
                               kFlowMinInliers, kFlowMinInlierRatio);
    if (both) {
        support = std::min(kMaxSupport, support + redetected.inliers());
        return std::move(*both);
    }
    if (followed.inliers() >= redetected.inliers())
        return followed;
    support = redetected.inliers();
    return redetected;
}

VisionPipeline::VisionPipeline(std::shared_ptr<const TargetDatabase> database, Settings settings)
    : impl_(std::make_unique<Impl>(
          database ? std::move(database) : std::make_shared<const TargetDatabase>(), settings)) {}

VisionPipeline::VisionPipeline(std::shared_ptr<const TargetDatabase> database)
    : VisionPipeline(std::move(database), Settings{}) {}

VisionPipeline::~VisionPipeline() = default;

const TargetDatabase& VisionPipeline::database() const {
    return *impl_->database;
}

void VisionPipeline::setIntrinsics(std::optional<CameraIntrinsics> intrinsics) {
    if (intrinsics && !intrinsics->valid()) {
        log::warning("Camera intrinsics ignored: they need a size and positive focal lengths");
        intrinsics.reset();
    }
    impl_->calibration = intrinsics;
}

CameraIntrinsics VisionPipeline::intrinsicsFor(int width, int height) const {
    return impl_->intrinsics(width, height, width, height);
}

void VisionPipeline::setRecognitionEnabled(bool enabled) {
    impl_->recognition = enabled;
}

bool VisionPipeline::recognitionEnabled() const {
    return impl_->recognition;
}

bool VisionPipeline::startTracking(const std::string& uniqueTargetId) {
    const int index = impl_->database->indexOf(uniqueTargetId);
    if (index < 0) {
        log::error("Cannot track target " + uniqueTargetId + ": not in the target database");
        clearTracking();
        return false;
    }
    if (index == impl_->tracked)
        return true;
    clearTracking();
    impl_->tracked = index;
    impl_->trackedId = uniqueTargetId;
    return true;
}

void VisionPipeline::clearTracking() {
    impl_->tracked = -1;
    impl_->trackedId.clear();
    impl_->flow.reset();
    impl_->hysteresis.reset();
    impl_->filter.reset();
    impl_->lastPose.reset();
    impl_->lastMarker.reset();
    impl_->framesSinceDetection = 0;
    impl_->support = 0;
}

const std::string& VisionPipeline::trackedTarget() const {
    return impl_->trackedId;
}

bool VisionPipeline::found() const {
    return impl_->hysteresis.found();
}

std::optional<VisionPipeline::SearchHit> VisionPipeline::search(const CameraImage& frame) const {
    std::string error;
    const GrayImage gray = impl_->gray(frame, error);
    if (gray.empty())
        return std::nullopt;
    const FeatureSet features = impl_->extractor.extract(gray);
    const PoseSolver solver(impl_->intrinsics(frame.width, frame.height, gray.width, gray.height));
    const auto hit = impl_->recognise(features, gray, solver);
    if (!hit)
        return std::nullopt;
    const Target& target =
        impl_->database->targets()[static_cast<std::size_t>(hit->detection.target)];
    return SearchHit{target.record.id, cameraPoseInWorld(hit->pose, target.record.width),
                     hit->detection.inliers()};
}

FrameReport VisionPipeline::process(const CameraImage& frame, double time) {
    Impl& s = *impl_;
    FrameReport report;
    const GrayImage gray = s.gray(frame, report.error);
    const auto& targets = s.database->targets();
    std::optional<FeatureSet> features;
    auto frameFeatures = [&]() -> const FeatureSet& {
        if (!features)
            features = s.extractor.extract(gray);
        return *features;
    };
    std::optional<MarkerPose> pose;
    if (!gray.empty()) {
        const PoseSolver solver(s.intrinsics(frame.width, frame.height, gray.width, gray.height));
        if (s.tracked >= 0) {
            const Target& target = targets[static_cast<std::size_t>(s.tracked)];
            std::optional<Detection> detection;
            bool fromFlow = false;
            std::vector<Point2> picture;
            std::vector<Point2> image;
            if (s.flow.track(gray, picture, image)) {
                detection = s.flowMatcher.verify(picture, image, gray.width, gray.height, target,
                                                 s.tracked, kFlowMinInliers, kFlowMinInlierRatio);
                fromFlow = detection.has_value();
            }
            bool redetected = false;
            if (!detection || ++s.framesSinceDetection >= s.settings.redetectEvery) {
                if (auto anchored = s.redetect(frameFeatures(), gray)) {
                    if (!detection)
                        s.support = anchored->inliers();
                    detection = detection ? s.merge(*detection, *anchored, gray, target)
                                          : std::move(*anchored);
                    s.framesSinceDetection = 0;
                    redetected = true;
                }
            }
            if (detection) {
                // Features found in this picture sit where its blur moved them; the followed
                // points went onto the picture-aligned homography when they were last found.
                if (redetected) {
                    alignToPicture(gray, target, detection->homography);
                    // Views found anew, unlike followed points, carry no drift into the field
                    // of view.
                    s.observe(*detection, target, gray);
                }
                alignToHomography(*detection);
                pose = PoseSolver(s.intrinsics(frame.width, frame.height, gray.width, gray.height))
                           .solve(detection->picturePoints, detection->imagePoints, target,
                                  s.lastMarker ? &*s.lastMarker : nullptr);
            }
            if (pose) {
                s.flow.start(gray, *detection, target, fromFlow);
            } else {
                s.flow.reset();
            }
        }
        if (s.recognition && !pose) {
            if (s.database->empty()) {
                if (!s.warnedEmpty)
                    log::warning("Recognition is on but the target database is empty");
                s.warnedEmpty = true;
            }
            if (auto hit = s.recognise(frameFeatures(), gray, solver)) {
                const Target& target = targets[static_cast<std::size_t>(hit->detection.target)];
                if (alignToPicture(gray, target, hit->detection.homography)) {
                    alignToHomography(hit->detection);
                    if (auto aligned = solver.solve(hit->detection.picturePoints,
                                                    hit->detection.imagePoints, target)) {
                        hit->pose = *aligned;
                    }
                }
                report.recognition =
                    TargetSearchResult{target.record.name, target.record.id, {}, 5};
                s.recognition = false;
                startTracking(target.record.id);
                s.flow.start(gray, hit->detection, target, false);
                s.framesSinceDetection = 0;
                s.support = hit->detection.inliers();
                pose = hit->pose;
                s.observe(hit->detection, target, gray);
                // The pose again under the field of view this view may have changed.
                if (auto again =
                        PoseSolver(s.intrinsics(frame.width, frame.height, gray.width, gray.height))
                            .solve(hit->detection.picturePoints, hit->detection.imagePoints,
                                   target)) {
                    pose = again;
                }
            }
        }
    }
    report.seen = pose.has_value();
    report.trackedTarget = s.trackedId;
    if (s.tracked < 0)
        return report;
    const double width = targets[static_cast<std::size_t>(s.tracked)].record.width;
    s.lastMarker = pose;
    if (pose) {
        report.measuredPose = cameraPoseInWorld(*pose, width);
        s.lastPose = s.settings.smoothing ? s.filter.filter(*report.measuredPose, time)
                                          : *report.measuredPose;
    }
    report.trackingChanged = s.hysteresis.update(report.seen);
    if (s.hysteresis.found()) {
        report.cameraPose = s.lastPose;
    } else if (report.trackingChanged == false) {
        s.filter.reset();
        s.lastPose.reset();
        s.flow.reset();
    }
    return report;
}

}  // namespace korvel
