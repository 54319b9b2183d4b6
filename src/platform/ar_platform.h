#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

class Texture2D;

enum class CameraPixelFormat { UNKNOWN_FORMAT, RGB888, RGBA8888, GRAYSCALE };
std::string_view pixelFormatName(CameraPixelFormat format);
// The format of that name (as `pixelFormatName` writes it); nothing for another text.
std::optional<CameraPixelFormat> cameraPixelFormatNamed(std::string_view name);

enum class FocusMode {
    FOCUS_MODE_NORMAL,
    FOCUS_MODE_TRIGGERAUTO,
    FOCUS_MODE_CONTINUOUSAUTO,
    FOCUS_MODE_INFINITY,
    FOCUS_MODE_MACRO
};

// One camera picture. For RGB888: 3 bytes a pixel, rows top first, `stride` bytes a row.
struct CameraImage {
    CameraPixelFormat format = CameraPixelFormat::UNKNOWN_FORMAT;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

// A new result of cloud recognition.
struct TargetSearchResult {
    std::string targetName;
    std::string uniqueTargetId;
    std::string metaData;
    int trackingRating = 0;
};

struct Pose {
    Vector3 position;
    Quaternion rotation;
};

// Geometry shared by every backend. The tracked marker lies at the world origin in the XZ plane,
// its picture facing +y, centred, `kTargetWorldWidth` units wide along x; the picture's top edge
// is towards -z and its left edge towards +x, so a camera above it looking down with its up
// vector along -z sees it upright. The AR camera moves; the marker stays.
inline constexpr float kTargetWorldWidth = 32.0f;

// The AR platform: camera session, cloud recognition and image-target tracking. Every
// notification is delivered on the main thread from `update`, once a frame.
class ArPlatform {
  public:
    virtual ~ArPlatform() = default;

    virtual bool isInitialized() const = 0;
    virtual void initialize() = 0;

    // The started callback is also called at once when the platform already started.
    Subscription registerStartedCallback(std::function<void()> callback);
    Subscription registerPauseCallback(std::function<void(bool)> callback);
    bool started() const { return started_; }
    // Why the platform could not start; empty while it runs or may still start.
    virtual std::string startError() const { return {}; }

    virtual void setCloudRecognitionEnabled(bool enabled) { cloudRecognitionEnabled_ = enabled; }
    bool cloudRecognitionEnabled() const { return cloudRecognitionEnabled_; }

    // Tracking of the target of the last recognition; a new recognition replaces it. The
    // tracking state belongs to the tracked target: a new or no target starts untracked, so its
    // first sighting is reported as found.
    virtual void startTracking(const std::string& uniqueTargetId);
    virtual void clearTrackables();
    const std::string& trackedTarget() const { return trackedTarget_; }
    bool isTracking() const { return tracking_; }
    // Camera pose in the world while the target is tracked.
    std::optional<Pose> cameraPose() const { return cameraPose_; }
    // Vertical field of view of the camera in degrees and its picture size.
    virtual float fieldOfView() const { return 60.0f; }

    virtual bool setFocusMode(FocusMode mode) = 0;
    // Asks the camera device to deliver (or stop delivering) pictures in `format`.
    virtual bool setFrameFormat(CameraPixelFormat format, bool enabled) = 0;
    // The current camera picture in a registered format, shared rather than copied; null when
    // none is available. It holds the view turned a quarter counter-clockwise, as a phone's
    // sensor delivers the view of a phone held upright: a quarter turn clockwise shows it
    // upright, and the field of view is that of the upright view.
    virtual std::shared_ptr<const CameraImage> cameraImage(CameraPixelFormat format) const = 0;

    // The application paused (true) or resumed; the pause callbacks run. A backend with a real
    // camera releases it while paused.
    virtual void pause(bool paused) { notifyPaused(paused); }

    // Advances the camera session by one frame at time `time` (engine time, seconds) and
    // delivers the notifications it produced.
    virtual void update(double time) = 0;

    OwnedEvent<ArPlatform, const TargetSearchResult&> newSearchResult;
    OwnedEvent<ArPlatform, const std::string&> trackingFound;
    OwnedEvent<ArPlatform, const std::string&> trackingLost;

  protected:
    void notifySearchResult(const TargetSearchResult& result) { newSearchResult.raise(result); }
    void notifyStarted();
    void notifyPaused(bool paused);
    void setTracking(bool tracking);
    void setCameraPose(std::optional<Pose> pose) { cameraPose_ = pose; }

  private:
    // The tracking state of a target that is no longer tracked; nothing is reported.
    void forgetTracking();

    Event<> startedEvent_;
    Event<bool> pauseEvent_;
    bool started_ = false;
    bool cloudRecognitionEnabled_ = true;
    bool tracking_ = false;
    std::string trackedTarget_;
    std::optional<Pose> cameraPose_;
};

}  // namespace korvel
