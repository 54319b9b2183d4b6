#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ar_platform.h"
#include "platform/vision/target_database.h"

namespace korvel {

// What one camera picture changed.
struct FrameReport {
    std::optional<TargetSearchResult> recognition;  // a new search result
    std::optional<bool> trackingChanged;            // true: found, false: lost
    std::string trackedTarget;                      // unique id of the followed target
    std::optional<Pose> cameraPose;                 // smoothed, while the target is found
    std::optional<Pose> measuredPose;               // unsmoothed, when seen in this picture
    bool seen = false;                              // the followed target is in this picture
    std::string error;                              // the picture was unusable
};

// Recognition and tracking of one camera stream, one picture at a time, on the caller's thread.
// While recognition is on, pictures are searched for every target of the database; a verified
// hit is reported once as a search result, switches recognition off and starts tracking that
// target. The tracked target is followed by optical flow, re-detected against its own features
// when flow fails and every few pictures, and its camera pose solved and smoothed.
class VisionPipeline {
  public:
    struct Settings {
        int processingWidth = 640;  // wider pictures are scaled down first
        int foundAfter = 2;
        int lostAfter = 4;
        int redetectEvery = 10;  // pictures tracked by flow between two re-detections
        double defaultVerticalFov = 45.0;
        // Without intrinsics, the field of view is estimated from the targets seen at an angle
        // once they were, instead of staying `defaultVerticalFov`.
        bool estimateFieldOfView = true;
        bool smoothing = true;
    };

    // A search hit in one picture, independent of the pipeline's state.
    struct SearchHit {
        std::string targetId;
        Pose cameraPose;
        int inliers = 0;
    };

    VisionPipeline(std::shared_ptr<const TargetDatabase> database, Settings settings);
    VisionPipeline(std::shared_ptr<const TargetDatabase> database);
    ~VisionPipeline();
    VisionPipeline(const VisionPipeline&) = delete;
    VisionPipeline& operator=(const VisionPipeline&) = delete;

    // Intrinsics of the camera at its full picture size; without them the field of view is
    // estimated from the recognised targets, a default one assumed until then.
    void setIntrinsics(std::optional<CameraIntrinsics> intrinsics);
    // Intrinsics in use for pictures of this size.
    CameraIntrinsics intrinsicsFor(int width, int height) const;

    void setRecognitionEnabled(bool enabled);
    bool recognitionEnabled() const;
    // Follows `uniqueTargetId` from now on (false with an error logged for an unknown id).
    bool startTracking(const std::string& uniqueTargetId);
    void clearTracking();
    const std::string& trackedTarget() const;
    bool found() const;

    FrameReport process(const CameraImage& frame, double time);

    // Searches one picture for any target, without changing the pipeline's state.
    std::optional<SearchHit> search(const CameraImage& frame) const;

    const TargetDatabase& database() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel
