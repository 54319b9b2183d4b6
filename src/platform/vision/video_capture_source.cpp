/*
 * Reads pictures from a video file, a network stream or a webcam through OpenCV and delivers them
 * as RGB frames with a time. The two open functions build the private state and return null with
 * an error text on failure. After that, read does the work per frame: it checks the device,
 * advances the focus run, grabs, converts and stamps the picture. Whether the source is live
 * decides both the clock used and whether a missing picture is a failure or the normal end.
 */
#include "platform/vision/video_capture_source.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>

#include <opencv2/videoio.hpp>

#include "engine/core/log.h"
#include "platform/vision/camera_image_conversion.h"
#include "platform/vision/v4l2_focus.h"

namespace korvel {

namespace {

constexpr double kDefaultRate = 30.0;

// The depth is checked first because the conversion reads bytes. Passing the row step lets it
// handle rows with padding at their end.
bool toRgb(const cv::Mat& picture, CameraImage& frame) {
    return picture.depth() == CV_8U && rgbFromCapture(picture.data, picture.cols, picture.rows,
                                                      picture.step, picture.channels(), frame);
}

// Serves both setFocusMode and poll, whose times must come from the same clock.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct VideoCaptureSource::Impl {
    cv::VideoCapture capture;
    std::optional<V4l2Focus> focus;  // the webcam's focus controls
    std::string device;  // webcam node, watched so that an unplugged camera ends the session
    // Zero point of live frame times. It is set before the capture is opened, so the first frame's
    // time includes the opening.
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
};

VideoCaptureSource::VideoCaptureSource(std::unique_ptr<Impl> impl, std::string name, bool live,
                                       double rate)
    : impl_(std::move(impl)), name_(std::move(name)), live_(live), rate_(rate) {}

VideoCaptureSource::~VideoCaptureSource() = default;

std::unique_ptr<VideoCaptureSource> VideoCaptureSource::openFile(const std::string& path,
                                                                 std::string& error) {
    // An address with a scheme is no local file: it skips the file check and counts as live.
    const bool stream = path.find("://") != std::string::npos;
    std::error_code ec;
    if (!stream && !std::filesystem::is_regular_file(path, ec)) {
        error = "camera video file " + path + " does not exist";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    try {
        // An exception from OpenCV is turned into a closed capture, so it takes the same error
        // path as an ordinary failure to open.
        impl->capture.open(path, cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
        impl->capture.release();
    }
    if (!impl->capture.isOpened()) {
        error = "camera video " + path + " cannot be decoded";
        return nullptr;
    }
    double rate = impl->capture.get(cv::CAP_PROP_FPS);
    // Written as a negation so that NaN is caught too. The rate is a divisor in read, so a
    // reported 0 must become 30 here.
    if (!(rate > 0.0 && rate < 1000.0))
        rate = kDefaultRate;
    return std::unique_ptr<VideoCaptureSource>(
        new VideoCaptureSource(std::move(impl), "file:" + path, stream, rate));
}

std::unique_ptr<VideoCaptureSource> VideoCaptureSource::openWebcam(const std::string& device,
                                                                   std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) {
        error = "webcam " + device + " does not exist";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->device = device;
    try {
        impl->capture.open(device, cv::CAP_V4L2);
        if (impl->capture.isOpened()) {
            // These are requests; the driver may choose another size, so read takes the size from
            // each picture.
            impl->capture.set(cv::CAP_PROP_FRAME_WIDTH, 640);
            impl->capture.set(cv::CAP_PROP_FRAME_HEIGHT, 480);
            // Pictures waiting in the driver would add latency.
            impl->capture.set(cv::CAP_PROP_BUFFERSIZE, 1);
        }
    } catch (const cv::Exception&) {
        impl->capture.release();
    }
    if (!impl->capture.isOpened()) {
        error = "webcam " + device + " cannot be opened";
        return nullptr;
    }
    // May stay empty without failing the webcam: pictures still arrive, and setFocusMode refuses.
    impl->focus = openV4l2Focus(device);
    // The rate of 0 is never divided by, as live frames are timed by the clock.
    return std::unique_ptr<VideoCaptureSource>(
        new VideoCaptureSource(std::move(impl), "v4l2:" + device, true, 0.0));
}

CameraSource::Status VideoCaptureSource::read(CameraImage& frame, double& time,
                                              std::string& error) {
    std::error_code ec;
    if (live_ && !impl_->device.empty() && !std::filesystem::exists(impl_->device, ec)) {
        error = "webcam " + impl_->device + " disappeared";
        return Status::Failed;
    }
    // Ends a due focusing run; nothing else here calls poll, so the run lasts until the next read.
    if (impl_->focus)
        impl_->focus->poll(steadySeconds());
    cv::Mat picture;
    bool ok = false;
    try {
        ok = impl_->capture.read(picture);
    } catch (const cv::Exception& e) {
        error = name_ + ": " + e.what();
        return Status::Failed;
    }
    if (!ok || picture.empty()) {
        if (live_) {
            error = name_ + " stopped delivering pictures";
            return Status::Failed;
        }
        return Status::End;
    }
    if (!toRgb(picture, frame)) {
        error = name_ + " delivered a picture of an unsupported layout";
        return Status::Failed;
    }
    if (live_) {
        time =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - impl_->opened).count();
    } else {
        // File time follows the frame count, not the decoding speed: at 30 frames per second, a
        // count of 45 gives 1.5 seconds.
        time = static_cast<double>(frames_) / rate_;
    }
    // Counted only after a successful conversion and after the time is taken, so a failed read
    // does not shift later times.
    ++frames_;
    return Status::Frame;
}

bool VideoCaptureSource::setFocusMode(FocusMode mode) {
    // Files and streams have no device node and leave the answer to the base class.
    if (impl_->device.empty())
        return CameraSource::setFocusMode(mode);
    if (!impl_->focus) {
        // Warns once, while each further call still returns false.
        if (!focusRefusalLogged_)
            log::warning("Webcam " + impl_->device + ": its controls cannot be opened");
        focusRefusalLogged_ = true;
        return false;
    }
    return impl_->focus->setFocusMode(mode, steadySeconds());
}

}  // namespace korvel
