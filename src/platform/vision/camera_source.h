#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ar_platform.h"
#include "platform/vision/vision_types.h"

namespace korvel {

// Where camera pictures come from. Pictures are RGB888, rows top first.
class CameraSource {
  public:
    enum class Status { Frame, End, Failed };

    virtual ~CameraSource() = default;

    // The next picture and its time in seconds from the start of the stream. A live camera
    // blocks until it has one. `End`: the stream is over; `Failed`: the camera broke, `error`
    // says how; both end the session.
    virtual Status read(CameraImage& frame, double& time, std::string& error) = 0;
    // Pictures a second at which a recorded stream is played back; 0 for a live camera, whose
    // pictures come at their own pace.
    virtual double playbackRate() const = 0;
    // Intrinsics the source knows exactly (the synthetic camera), otherwise nothing.
    virtual std::optional<CameraIntrinsics> intrinsics() const { return std::nullopt; }
    virtual bool setFocusMode(FocusMode mode);
    virtual std::string description() const = 0;
};

// Opens "file:PATH" (a video file or stream), "dir:PATH" (a folder of pictures, in name order),
// "v4l2:/dev/videoN" (a webcam) or "synthetic:SCRIPT" (a rendered scene). Null with `error` set
// when the text is not one of these or the camera cannot be opened.
std::unique_ptr<CameraSource> openCameraSource(std::string_view address, std::string& error);

}  // namespace korvel
