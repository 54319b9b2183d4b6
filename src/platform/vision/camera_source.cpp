/*
 * Picks a camera implementation from an address of the form kind:argument, and gives sources a
 * default answer to focus requests. The opener of the chosen kind receives `error` to explain its
 * own failure.
 */
#include "platform/vision/camera_source.h"

#include "platform/vision/image_folder_source.h"
#include "platform/vision/synthetic_camera.h"
#include "platform/vision/video_capture_source.h"

namespace korvel {

bool CameraSource::setFocusMode(FocusMode mode) {
    // Recorded and rendered pictures have nothing to focus: the usual modes are accepted.
    return mode == FocusMode::FOCUS_MODE_NORMAL || mode == FocusMode::FOCUS_MODE_CONTINUOUSAUTO ||
           mode == FocusMode::FOCUS_MODE_TRIGGERAUTO;
}

std::unique_ptr<CameraSource> openCameraSource(std::string_view address, std::string& error) {
    // Only the first colon separates, so the argument may contain more of them: file:C:/a.mp4
    // gives the kind "file" and the argument "C:/a.mp4".
    const auto colon = address.find(':');
    const std::string_view kind =
        colon == std::string_view::npos ? address : address.substr(0, colon);
    // Without a colon, npos + 1 would wrap to 0 and the whole address would pass for the argument.
    const std::string argument(colon == std::string_view::npos ? "" : address.substr(colon + 1));
    if (colon == std::string_view::npos || argument.empty()) {
        error = "camera source \"" + std::string(address) +
                "\" is not file:PATH, dir:PATH, v4l2:/dev/videoN or synthetic:SCRIPT";
        return nullptr;
    }
    std::unique_ptr<CameraSource> source;
    if (kind == "file") {
        source = VideoCaptureSource::openFile(argument, error);
    } else if (kind == "v4l2") {
        source = VideoCaptureSource::openWebcam(argument, error);
    } else if (kind == "dir") {
        source = ImageFolderSource::open(argument, error);
    } else if (kind == "synthetic") {
        source = SyntheticCamera::open(argument, error);
    } else {
        // `source` is still null here, so an unknown kind ends in the same null result as a camera
        // that fails to open.
        error = "unknown camera source kind \"" + std::string(kind) +
                "\" (file, dir, v4l2 or synthetic)";
    }
    return source;
}

}  // namespace korvel
