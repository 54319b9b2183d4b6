/*
 * Drives a camera session on one worker thread and hands its results to the main thread through a
 * queue. Setters leave requests in a mutex-guarded block; the worker picks them up at the top of
 * its loop, then reads a picture, processes it, converts it and posts the report. It waits until
 * that report has run before it reads again. The pipeline is used by the worker alone, so it needs
 * no lock. A tracker serves one session: the stop flag is not reset.
 */
#include "platform/vision/vision_tracker.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "platform/vision/gray_conversion.h"

namespace korvel {

namespace {

enum class TrackCommand { Keep, Start, Clear };

}  // namespace

struct VisionTracker::Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool running = false;
    std::optional<bool> recognition;
    std::shared_ptr<const TargetDatabase> database;  // to search from the next picture on
    // One slot, not a queue: of several start and clear calls made between two pictures, the last
    // one counts.
    TrackCommand track = TrackCommand::Keep;
    std::string trackId;
    // Reports posted and not yet run on the main thread; the worker waits for the last one
    // before it reads the next picture, so that results never trail by more than a picture.
    int inFlight = 0;
    std::optional<CameraIntrinsics> intrinsics;
    // Handlers live here so that tasks still queued after the tracker is gone do nothing.
    FrameHandler onFrame;
    EndHandler onEnded;
    std::thread worker;
};

VisionTracker::VisionTracker(std::unique_ptr<CameraSource> source,
                             std::shared_ptr<const TargetDatabase> database,
                             std::shared_ptr<CameraFormatRegistry> formats, MainThreadQueue& queue,
                             Options options)
    : source_(std::move(source)),
      database_(std::move(database)),
      formats_(std::move(formats)),
      queue_(queue),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()) {}

VisionTracker::~VisionTracker() {
    // The worker uses this object's members, so it must be joined before they are destroyed.
    stop();
}

void VisionTracker::start(FrameHandler onFrame, EndHandler onEnded) {
    std::lock_guard lock(shared_->mutex);
    // The thread stays joinable after the stream has ended, until stop() takes it, so a second
    // start() does nothing even then.
    if (shared_->worker.joinable() || !source_)
        return;
    shared_->onFrame = std::move(onFrame);
    shared_->onEnded = std::move(onEnded);
    shared_->running = true;
    shared_->worker = std::thread([this] { run(); });
}

void VisionTracker::stop() {
    std::thread worker;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->onFrame = nullptr;
        shared_->onEnded = nullptr;
        // Taken out under the lock but joined outside it: the worker needs this mutex to leave its
        // loop, so joining with it held would hang. A second stop() finds no thread to join.
        worker = std::move(shared_->worker);
    }
    // Rouses a worker that waits for a picture's time or for a report; a read already under way is
    // waited out by the join.
    shared_->wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void VisionTracker::setRecognitionEnabled(bool enabled) {
    std::lock_guard lock(shared_->mutex);
    shared_->recognition = enabled;
}

void VisionTracker::replaceDatabase(std::shared_ptr<const TargetDatabase> database) {
    std::lock_guard lock(shared_->mutex);
    shared_->database = std::move(database);
}

void VisionTracker::startTracking(const std::string& uniqueTargetId) {
    std::lock_guard lock(shared_->mutex);
    shared_->track = TrackCommand::Start;
    shared_->trackId = uniqueTargetId;
}

void VisionTracker::clearTracking() {
    std::lock_guard lock(shared_->mutex);
    shared_->track = TrackCommand::Clear;
    shared_->trackId.clear();
}

bool VisionTracker::setFocusMode(FocusMode mode) {
    std::lock_guard lock(sourceMutex_);
    return source_ && source_->setFocusMode(mode);
}

std::optional<CameraIntrinsics> VisionTracker::intrinsics() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->intrinsics;
}

bool VisionTracker::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void VisionTracker::run() {
    auto pipeline = std::make_unique<VisionPipeline>(database_, options_.pipeline);
    const auto sourceIntrinsics = source_->intrinsics();
    pipeline->setIntrinsics(sourceIntrinsics ? sourceIntrinsics : options_.calibration);
    const double rate = options_.paced ? source_->playbackRate() : 0.0;
    const auto begin = std::chrono::steady_clock::now();
    std::weak_ptr<Shared> weak = shared_;
    std::string reason;
    CameraImage frame;
    for (;;) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping)
                break;
            // The swap comes before the commands below, so that a target found only in the new
            // database can be started in the same turn. The new pipeline takes over the
            // recognition switch and the intrinsics, not the target being followed.
            if (shared_->database) {
                const bool recognising = pipeline->recognitionEnabled();
                pipeline = std::make_unique<VisionPipeline>(std::move(shared_->database),
                                                            options_.pipeline);
                pipeline->setIntrinsics(sourceIntrinsics ? sourceIntrinsics : options_.calibration);
                pipeline->setRecognitionEnabled(recognising);
                shared_->database.reset();
            }
            // Applied after the swap, so a pending request overrides the switch carried over; the
            // exchange empties the slot.
            if (shared_->recognition)
                pipeline->setRecognitionEnabled(*std::exchange(shared_->recognition, std::nullopt));
            if (shared_->track == TrackCommand::Start)
                pipeline->startTracking(shared_->trackId);
            if (shared_->track == TrackCommand::Clear)
                pipeline->clearTracking();
            shared_->track = TrackCommand::Keep;
        }
        double time = 0.0;
        std::string error;
        CameraSource::Status status;
        {
            std::lock_guard sourceLock(sourceMutex_);
            status = source_->read(frame, time, error);
        }
        if (status == CameraSource::Status::End) {
            reason = "camera stream " + source_->description() + " ended";
            log::info(reason);
            break;
        }
        if (status == CameraSource::Status::Failed) {
            reason = "camera session ended: " + error;
            log::error(reason);
            break;
        }
        if (rate > 0.0) {
            // Recorded pictures are shown when their time comes, not all at once.
            const auto due =
                begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(time));
            // A picture stamped 2.5 s is due 2.5 s after `begin`. If that moment has passed, the
            // wait returns false at once and the picture is processed late instead of dropped.
            // Waiting on `wake` rather than sleeping lets stop() cut it short.
            std::unique_lock lock(shared_->mutex);
            if (shared_->wake.wait_until(lock, due, [&] { return shared_->stopping; }))
                break;
        }
        FrameReport report;
        try {
            report = pipeline->process(frame, time);
        } catch (const std::exception& e) {
            // An exception here would end the whole program from the worker thread.
            report.error = "camera picture " + std::to_string(frame.width) + "x" +
                           std::to_string(frame.height) + " could not be processed: " + e.what();
        }
        if (!report.error.empty())
            log::warning("Camera picture skipped: " + report.error);
        if (frame.width > 0 && frame.height > 0) {
            std::lock_guard lock(shared_->mutex);
            shared_->intrinsics = pipeline->intrinsicsFor(frame.width, frame.height);
        }
        // Converted here, shown with the report: the main thread's picture is always the one
        // its tracking speaks of.
        CameraPictures pictures;
        if (formats_ && cameraImageConsistent(frame))
            pictures = formats_->convert(frame);
        {
            std::lock_guard lock(shared_->mutex);
            // Counted before posting, as the main thread may run the task before post() returns.
            ++shared_->inFlight;
        }
        queue_.post([weak, formats = formats_, report = std::move(report),
                     pictures = std::move(pictures)]() mutable {
            if (auto s = weak.lock()) {
                FrameHandler handler;
                {
                    std::lock_guard lock(s->mutex);
                    // The handler is copied and called without the lock: it may call the tracker's
                    // setters, which take this same mutex. The copy also stays valid if stop()
                    // clears the original meanwhile.
                    handler = s->onFrame;
                }
                if (handler && formats)
                    formats->show(std::move(pictures));
                if (handler)
                    handler(report);
                {
                    std::lock_guard lock(s->mutex);
                    // Counted down after the handler returns, so commands it gave are in place
                    // before the worker starts its next turn.
                    --s->inFlight;
                }
                s->wake.notify_all();
            }
        });
        std::unique_lock lock(shared_->mutex);
        // Without the stop condition, a main thread blocked in stop() could not run the report the
        // worker waits for, and both would hang.
        shared_->wake.wait(lock, [&] { return shared_->stopping || shared_->inFlight == 0; });
        if (shared_->stopping)
            break;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    // The reason is empty when stop() ended the loop, so onEnded is not called then. `running` is
    // cleared first, so the handler sees running() return false.
    if (!reason.empty()) {
        queue_.post([weak, reason] {
            if (auto s = weak.lock()) {
                EndHandler handler;
                {
                    std::lock_guard lock(s->mutex);
                    handler = s->onEnded;
                }
                if (handler)
                    handler(reason);
            }
        });
    }
}

}  // namespace korvel
