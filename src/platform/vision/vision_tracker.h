#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/vision/camera_format_registry.h"
#include "platform/vision/camera_source.h"
#include "platform/vision/vision_pipeline.h"

namespace korvel {

// Runs a camera session on a worker thread: reads the camera, recognises and tracks targets, and
// posts each picture's report to the main-thread queue as soon as the picture is processed; each
// picture is also converted there into the formats registered in `formats`. The
// next picture is read once the main thread took that report, so results trail the camera by at
// most one picture however slow the main thread is (a live camera drops the pictures in
// between). Commands from the main thread take effect from the next picture. `formats` may be
// null: no picture is kept.
class VisionTracker {
  public:
    struct Options {
        // Play recorded streams at their own rate rather than as fast as they decode.
        bool paced = true;
        // Calibration of the camera; the source's own intrinsics win, then this, then a
        // default field of view.
        std::optional<CameraIntrinsics> calibration;
        VisionPipeline::Settings pipeline;
    };
    using FrameHandler = std::function<void(const FrameReport&)>;
    using EndHandler = std::function<void(const std::string& reason)>;

    VisionTracker(std::unique_ptr<CameraSource> source,
                  std::shared_ptr<const TargetDatabase> database,
                  std::shared_ptr<CameraFormatRegistry> formats, MainThreadQueue& queue,
                  Options options);
    // Stops the session and waits for the worker.
    ~VisionTracker();
    VisionTracker(const VisionTracker&) = delete;
    VisionTracker& operator=(const VisionTracker&) = delete;

    // Starts the worker. The handlers run on the main thread, from the queue; `onEnded` once,
    // when the stream is over or the camera failed (the reason says which).
    void start(FrameHandler onFrame, EndHandler onEnded);
    void stop();

    void setRecognitionEnabled(bool enabled);
    // The targets searched and tracked from the next picture on (a target recognised elsewhere
    // joins them before it is tracked).
    void replaceDatabase(std::shared_ptr<const TargetDatabase> database);
    void startTracking(const std::string& uniqueTargetId);
    void clearTracking();
    bool setFocusMode(FocusMode mode);

    // Intrinsics used for the camera's pictures, once their size is known.
    std::optional<CameraIntrinsics> intrinsics() const;
    bool running() const;

  private:
    struct Shared;
    void run();

    std::unique_ptr<CameraSource> source_;
    std::mutex sourceMutex_;  // the camera is driven by the worker and by focus requests
    std::shared_ptr<const TargetDatabase> database_;
    std::shared_ptr<CameraFormatRegistry> formats_;
    MainThreadQueue& queue_;
    Options options_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace korvel
