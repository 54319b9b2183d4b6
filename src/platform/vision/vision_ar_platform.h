#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/ar_platform.h"
#include "platform/vision/camera_format_registry.h"
#include "platform/vision/cloud_recognizer.h"
#include "platform/vision/vision_tracker.h"

namespace korvel {

// The AR platform on a real or recorded camera: recognition against the target database of a
// folder, or by the content server (cloud recognition), and tracking with OpenCV on a worker
// thread whose results `update` delivers. Cloud recognition falls back to the folder's targets
// while the server cannot be reached, and tries the server again at the next recognition. The
// worker also converts each picture into the registered pixel formats (RGB888, GRAYSCALE).
class VisionArPlatform : public ArPlatform {
  public:
    enum class Recognition { Local, Cloud };
    struct Options {
        std::string camera;  // file:PATH | dir:PATH | v4l2:/dev/videoN | synthetic:SCRIPT
        std::filesystem::path targets;      // folder of "targets.json", or a content folder
        std::filesystem::path calibration;  // optional camera calibration file
        // false: recorded and rendered pictures are not played at their own rate but one for
        // each `update`, which waits for it, so that a run at a fixed time step is repeatable.
        bool paced = true;
        // Vertical field of view assumed for a camera without intrinsics, degrees.
        std::optional<double> fieldOfView{};
        Recognition recognition = Recognition::Local;
        // Cloud recognition: the client, the server's recognition route for the application
        // and the folder the recognised targets' features are kept in.
        HttpClient* http = nullptr;
        std::string recognitionUrl{};
        std::filesystem::path featureCache{};
    };

    explicit VisionArPlatform(Options options);
    ~VisionArPlatform() override;

    bool isInitialized() const override { return initialized_; }
    // Loads the target database, opens the camera and starts the session; failures are logged
    // and leave a platform that never starts.
    void initialize() override;

    void setCloudRecognitionEnabled(bool enabled) override;
    void startTracking(const std::string& uniqueTargetId) override;
    void clearTrackables() override;
    float fieldOfView() const override;

    std::string startError() const override { return started() ? std::string() : sessionError_; }

    // False while no camera is open. The mode the camera took is given again to the camera
    // reopened after a pause.
    bool setFocusMode(FocusMode mode) override;
    // The last focus mode the camera took; FOCUS_MODE_NORMAL until one did.
    FocusMode focusMode() const { return focusMode_.value_or(FocusMode::FOCUS_MODE_NORMAL); }
    // RGB888 and GRAYSCALE only; registering fails once the camera is gone.
    bool setFrameFormat(CameraPixelFormat format, bool enabled) override;
    std::shared_ptr<const CameraImage> cameraImage(CameraPixelFormat format) const override;
    void update(double time) override;

    // Paused: the camera closes (its device or file is released, a tracked target is lost),
    // then the pause callbacks run. Resumed: the camera opens again, the tracked target is
    // searched for again, then the callbacks run. A repeated state changes nothing.
    void pause(bool paused) override;
    bool paused() const { return paused_; }

    // Why the session could not start or ended; empty while it runs.
    const std::string& sessionError() const { return sessionError_; }
    bool sessionEnded() const { return ended_; }
    const TargetDatabase* database() const { return database_.get(); }
    // The cloud recogniser, in cloud recognition.
    const CloudRecognizer* cloudRecognizer() const { return cloud_.get(); }

  private:
    // Opens the camera and starts its worker; false, with the session's error set and logged,
    // when the camera cannot be opened.
    bool openCamera();
    void closeCamera();
    void apply(const FrameReport& report);
    void acceptCloudHit(CloudRecognizer::Hit hit);
    void fallBackToLocal(const std::string& why);
    // Local recognition runs on the worker unless the server recognises.
    bool recognisesLocally() const { return !cloud_ || cloudFallback_; }

    Options options_;
    bool initialized_ = false;
    bool ended_ = false;
    bool paused_ = false;
    std::string sessionError_;
    std::shared_ptr<const TargetDatabase> database_;
    // What the camera's worker searches: the local targets and the last one the server recognised.
    std::shared_ptr<const TargetDatabase> trackerDatabase_;
    std::optional<CameraIntrinsics> calibration_;
    std::optional<FocusMode> focusMode_;
    float closedFieldOfView_;  // the camera's while it is closed
    const std::shared_ptr<CameraFormatRegistry> formats_ = std::make_shared<CameraFormatRegistry>();
    MainThreadQueue inbox_;
    std::unique_ptr<VisionTracker> tracker_;
    std::unique_ptr<CloudRecognizer> cloud_;
    bool cloudFallback_ = false;
    bool warnedFallback_ = false;
};

}  // namespace korvel
