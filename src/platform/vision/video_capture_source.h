/*
 * Builds camera sources through two static open functions, the constructor being private, and
 * serves them through the CameraSource interface, with the OpenCV types kept out of this header
 * behind the incomplete Impl.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/vision/camera_source.h"

namespace korvel {

// A video file or stream decoded by FFmpeg, or a V4L2 webcam, through OpenCV's video I/O.
class VideoCaptureSource : public CameraSource {
  public:
    static std::unique_ptr<VideoCaptureSource> openFile(const std::string& path,
                                                        std::string& error);
    static std::unique_ptr<VideoCaptureSource> openWebcam(const std::string& device,
                                                          std::string& error);
    // Must be defined where Impl is complete, since unique_ptr cannot delete an incomplete type.
    ~VideoCaptureSource() override;

    Status read(CameraImage& frame, double& time, std::string& error) override;
    // A live source reports 0 whatever rate_ holds; with live_ false and rate_ 25.0 the result is
    // 25.0.
    double playbackRate() const override { return live_ ? 0.0 : rate_; }
    bool setFocusMode(FocusMode mode) override;
    std::string description() const override { return name_; }

  private:
    struct Impl;
    VideoCaptureSource(std::unique_ptr<Impl> impl, std::string name, bool live, double rate);

    std::unique_ptr<Impl> impl_;
    std::string name_;
    bool live_;
    double rate_;
    long long frames_ = 0;
    bool focusRefusalLogged_ = false;
};

}  // namespace korvel
