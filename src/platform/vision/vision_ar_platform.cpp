#include "platform/vision/vision_ar_platform.h"

#include <chrono>

#include "engine/core/log.h"
#include "platform/vision/camera_calibration.h"

namespace korvel {

namespace {

constexpr float kFieldOfViewBeforeFirstPicture = 45.0f;
// Longest wait for a picture in step mode; a stuck camera must not freeze the frame loop.
constexpr std::chrono::seconds kStepWait(10);

}  // namespace

VisionArPlatform::VisionArPlatform(Options options)
    : options_(std::move(options)), closedFieldOfView_(kFieldOfViewBeforeFirstPicture) {}

VisionArPlatform::~VisionArPlatform() {
    // The worker goes first: it posts into the inbox.
    tracker_.reset();
}

void VisionArPlatform::initialize() {
    if (initialized_)
        return;
    initialized_ = true;
    const bool cloud = options_.recognition == Recognition::Cloud && options_.http;
    auto database = std::make_shared<TargetDatabase>(options_.targets.empty() && cloud
                                                         ? TargetDatabase()
                                                         : TargetDatabase::load(options_.targets));
    if (database->empty() && !cloud)
        log::warning("Vision AR platform: no target can be recognised");
    database_ = database;
    trackerDatabase_ = database_;
    if (!options_.calibration.empty()) {
        std::string error;
        calibration_ = loadCameraCalibration(options_.calibration, error);
        if (!calibration_)
            log::warning("Vision AR platform: " + error + "; a default field of view is used");
    }
    if (cloud) {
        cloud_ = std::make_unique<CloudRecognizer>(*options_.http, options_.recognitionUrl,
                                                   options_.featureCache);
        cloud_->setHandlers([this](CloudRecognizer::Hit hit) { acceptCloudHit(std::move(hit)); },
                            [this](const std::string& why) { fallBackToLocal(why); });
        log::info("Vision AR platform: cloud recognition by " + options_.recognitionUrl);
    }
    if (!paused_)
        openCamera();
}

bool VisionArPlatform::openCamera() {
    std::string error;
    auto source = openCameraSource(options_.camera, error);
    if (!source) {
        sessionError_ = error;
        ended_ = true;
        log::error("Vision AR platform: " + error);
        return false;
    }
    log::info("Vision AR platform: camera " + source->description());
    ended_ = false;
    sessionError_.clear();
    VisionTracker::Options trackerOptions;
    trackerOptions.paced = options_.paced;
    trackerOptions.calibration = calibration_;
    if (options_.fieldOfView) {
        trackerOptions.pipeline.defaultVerticalFov = *options_.fieldOfView;
        trackerOptions.pipeline.estimateFieldOfView = false;
    }
    tracker_ = std::make_unique<VisionTracker>(std::move(source), trackerDatabase_, formats_,
                                               inbox_, trackerOptions);
    tracker_->setRecognitionEnabled(cloudRecognitionEnabled() && recognisesLocally());
    if (!trackedTarget().empty())
        tracker_->startTracking(trackedTarget());
    if (focusMode_)
        tracker_->setFocusMode(*focusMode_);
    tracker_->start([this](const FrameReport& report) { apply(report); },
                    [this](const std::string& reason) {
                        ended_ = true;
                        sessionError_ = reason;
                        setTracking(false);
                        setCameraPose(std::nullopt);
                    });
    return true;
}

void VisionArPlatform::closeCamera() {
    if (tracker_) {
        if (auto k = tracker_->intrinsics())
            closedFieldOfView_ = static_cast<float>(k->verticalFovDegrees());
    }
    // Joins the worker, which releases the camera; reports still queued are dropped.
    tracker_.reset();
    formats_->clearPictures();
    setTracking(false);
    setCameraPose(std::nullopt);
}

void VisionArPlatform::setCloudRecognitionEnabled(bool enabled) {
    ArPlatform::setCloudRecognitionEnabled(enabled);
    if (cloud_) {
        // Each recognition tries the server first; off, nothing more is sent.
        cloudFallback_ = false;
        cloud_->cancel();
    }
    if (tracker_)
        tracker_->setRecognitionEnabled(enabled && recognisesLocally());
}

void VisionArPlatform::fallBackToLocal(const std::string& why) {
    if (!warnedFallback_) {
        log::warning("Cloud recognition: the server cannot be reached (" + why +
                     "); recognising against the local targets");
    }
    warnedFallback_ = true;
    cloudFallback_ = true;
    if (tracker_)
        tracker_->setRecognitionEnabled(cloudRecognitionEnabled());
}

void VisionArPlatform::acceptCloudHit(CloudRecognizer::Hit hit) {
    if (!cloudRecognitionEnabled() || !tracker_)
        return;
    // The recognised target joins the local ones, so that the worker can track it.
    auto database = std::make_shared<TargetDatabase>(*database_);
    database->addPrepared(std::move(hit.target));
    // Kept for the camera opened again after a pause, which goes on tracking it.
    trackerDatabase_ = database;
    tracker_->replaceDatabase(std::move(database));
    const TargetSearchResult& result = hit.result;
    log::info("Cloud recognition: new result " + result.targetName + " (" + result.uniqueTargetId +
              ")");
    ArPlatform::setCloudRecognitionEnabled(false);
    tracker_->setRecognitionEnabled(false);
    if (result.uniqueTargetId != trackedTarget()) {
        setTracking(false);
        setCameraPose(std::nullopt);
        ArPlatform::startTracking(result.uniqueTargetId);
    }
    tracker_->startTracking(result.uniqueTargetId);
    notifySearchResult(result);
}

void VisionArPlatform::startTracking(const std::string& uniqueTargetId) {
    if (uniqueTargetId == trackedTarget())
        return;
    setTracking(false);
    setCameraPose(std::nullopt);
    ArPlatform::startTracking(uniqueTargetId);
    if (tracker_)
        tracker_->startTracking(uniqueTargetId);
}

void VisionArPlatform::clearTrackables() {
    setTracking(false);
    setCameraPose(std::nullopt);
    ArPlatform::clearTrackables();
    if (tracker_)
        tracker_->clearTracking();
}

float VisionArPlatform::fieldOfView() const {
    if (tracker_) {
        if (auto k = tracker_->intrinsics())
            return static_cast<float>(k->verticalFovDegrees());
        return kFieldOfViewBeforeFirstPicture;
    }
    return closedFieldOfView_;
}

bool VisionArPlatform::setFocusMode(FocusMode mode) {
    if (!tracker_ || !tracker_->setFocusMode(mode))
        return false;
    focusMode_ = mode;
    return true;
}

bool VisionArPlatform::setFrameFormat(CameraPixelFormat format, bool enabled) {
    // A camera that failed or ended delivers nothing more; a closed one opens again on resume.
    if (enabled && ended_ && !paused_)
        return false;
    return formats_->setEnabled(format, enabled);
}

std::shared_ptr<const CameraImage> VisionArPlatform::cameraImage(CameraPixelFormat format) const {
    return formats_->latest(format);
}

void VisionArPlatform::pause(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused) {
        closeCamera();
        log::info("Vision AR platform: camera closed while the application is paused");
    } else if (initialized_) {
        openCamera();
    }
    notifyPaused(paused);
}

void VisionArPlatform::update(double time) {
    // In step with the camera: each frame takes the next picture's report. Every picture and
    // the end of the stream post one, so the wait only lasts while a picture is processed.
    if (!options_.paced && tracker_ && !ended_ && !paused_ && tracker_->running())
        inbox_.waitForPending(kStepWait);
    inbox_.drain();
    if (cloud_ && tracker_ && cloudRecognitionEnabled() && !cloudFallback_) {
        cloud_->poll();
        if (cloud_->wantsPicture(time))
            cloud_->send(time, formats_->latestView().get(), tracker_->intrinsics());
    }
}

void VisionArPlatform::apply(const FrameReport& report) {
    notifyStarted();
    if (report.recognition) {
        const TargetSearchResult& result = *report.recognition;
        if (!cloudRecognitionEnabled()) {
            // Switched off after the picture was taken: the result is dropped and the worker
            // goes back to what the platform tracks.
            if (tracker_ && trackedTarget().empty()) {
                tracker_->clearTracking();
            } else if (tracker_) {
                tracker_->startTracking(trackedTarget());
            }
            return;
        }
        log::info("Cloud recognition: new result " + result.targetName + " (" +
                  result.uniqueTargetId + ")");
        // As a cloud-recognition handler does: recognition stops, the new target replaces the
        // tracked one, then the result is handed over.
        ArPlatform::setCloudRecognitionEnabled(false);
        if (result.uniqueTargetId != trackedTarget()) {
            setTracking(false);
            ArPlatform::startTracking(result.uniqueTargetId);
        }
        notifySearchResult(result);
    }
    if (report.trackedTarget.empty() || report.trackedTarget != trackedTarget())
        return;
    if (report.trackingChanged)
        setTracking(*report.trackingChanged);
    setCameraPose(isTracking() ? report.cameraPose : std::nullopt);
}

}  // namespace korvel
