/*
 * Keeps the state common to the AR backends and turns their reports into events. A backend calls
 * the protected notify and set methods; tracking is reported only for a current target, and
 * changing or clearing that target resets the flag and the pose silently.
 */
#include "platform/ar_platform.h"

namespace korvel {

std::string_view pixelFormatName(CameraPixelFormat format) {
    switch (format) {
        case CameraPixelFormat::RGB888:
            return "RGB888";
        case CameraPixelFormat::RGBA8888:
            return "RGBA8888";
        case CameraPixelFormat::GRAYSCALE:
            return "GRAYSCALE";
        case CameraPixelFormat::UNKNOWN_FORMAT:
            break;
    }
    return "UNKNOWN_FORMAT";
}

std::optional<CameraPixelFormat> cameraPixelFormatNamed(std::string_view name) {
    // UNKNOWN_FORMAT is left out, so even its own name yields nothing.
    for (CameraPixelFormat format :
         {CameraPixelFormat::RGB888, CameraPixelFormat::RGBA8888, CameraPixelFormat::GRAYSCALE}) {
        if (pixelFormatName(format) == name)
            return format;
    }
    return std::nullopt;
}

Subscription ArPlatform::registerStartedCallback(std::function<void()> callback) {
    // A late subscriber gets its call here because notifyStarted raises the event only once; the
    // call must precede the move below, which gives the callback away.
    if (started_)
        callback();
    return startedEvent_.subscribe(std::move(callback));
}

Subscription ArPlatform::registerPauseCallback(std::function<void(bool)> callback) {
    return pauseEvent_.subscribe(std::move(callback));
}

void ArPlatform::startTracking(const std::string& uniqueTargetId) {
    // Naming the current target again keeps its tracking state and pose.
    if (uniqueTargetId != trackedTarget_)
        forgetTracking();
    trackedTarget_ = uniqueTargetId;
}

void ArPlatform::clearTrackables() {
    trackedTarget_.clear();
    forgetTracking();
}

void ArPlatform::forgetTracking() {
    tracking_ = false;
    cameraPose_.reset();
}

void ArPlatform::notifyStarted() {
    if (started_)
        return;
    started_ = true;
    startedEvent_.raise();
}

void ArPlatform::notifyPaused(bool paused) {
    pauseEvent_.raise(paused);
}

void ArPlatform::setTracking(bool tracking) {
    // Only changes are reported: true, true, false raises found once and lost once.
    if (tracking_ == tracking || trackedTarget_.empty())
        return;
    tracking_ = tracking;
    if (tracking) {
        trackingFound.raise(trackedTarget_);
    } else {
        trackingLost.raise(trackedTarget_);
    }
}

}  // namespace korvel
