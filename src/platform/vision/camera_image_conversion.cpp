/*
 * Wraps existing pixel buffers in cv::Mat headers and has OpenCV convert or rotate one into the
 * other. Each function checks its input before it touches the output, then sets the output's
 * format, size and unpadded stride and resizes its buffer. Input and output must be different
 * pictures, because the output's fields and buffer change while the input is still needed.
 */
#include "platform/vision/camera_image_conversion.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/gray_conversion.h"

namespace korvel {

bool rgbFromCapture(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                    int channels, CameraImage& frame) {
    if (!pixels || width <= 0 || height <= 0)
        return false;
    int code = 0;
    switch (channels) {
        case 1:
            code = cv::COLOR_GRAY2RGB;
            break;
        case 3:
            code = cv::COLOR_BGR2RGB;
            break;
        case 4:
            code = cv::COLOR_BGRA2RGB;
            break;
        default:
            return false;
    }
    frame.format = CameraPixelFormat::RGB888;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 3;
    // The cast makes the product a size_t rather than an int. A 640x480 picture has a stride of
    // 1920 and takes 921600 bytes.
    frame.pixels.resize(static_cast<std::size_t>(frame.stride) * height);
    // cv::Mat takes no const pointer, hence the cast; the source is only read. Passing the
    // caller's stride lets rows with padding at their end be read correctly.
    const cv::Mat source(height, width, CV_8UC(channels), const_cast<std::uint8_t*>(pixels),
                         stride);
    // The destination has the size and type cvtColor makes, so it writes into the frame's own
    // buffer: no second copy.
    cv::Mat destination(height, width, CV_8UC3, frame.pixels.data());
    cv::cvtColor(source, destination, code);
    return true;
}

bool grayFromRgb(const CameraImage& rgb, CameraImage& out) {
    if (rgb.format != CameraPixelFormat::RGB888 || !cameraImageConsistent(rgb))
        return false;
    out.format = CameraPixelFormat::GRAYSCALE;
    out.width = rgb.width;
    out.height = rgb.height;
    out.stride = rgb.width;
    out.pixels.resize(static_cast<std::size_t>(out.stride) * out.height);
    const cv::Mat source(rgb.height, rgb.width, CV_8UC3,
                         const_cast<std::uint8_t*>(rgb.pixels.data()),
                         static_cast<std::size_t>(rgb.stride));
    // The size and type must match what cvtColor produces. Otherwise it would allocate memory of
    // its own and leave out.pixels unwritten.
    cv::Mat destination(out.height, out.width, CV_8UC1, out.pixels.data());
    cv::cvtColor(source, destination, cv::COLOR_RGB2GRAY);
    return true;
}

bool turnCounterClockwise(const CameraImage& upright, CameraImage& out) {
    const int channels = upright.format == CameraPixelFormat::RGB888      ? 3
                         : upright.format == CameraPixelFormat::GRAYSCALE ? 1
                                                                          : 0;
    if (channels == 0 || !cameraImageConsistent(upright))
        return false;
    out.format = upright.format;
    // Width and height trade places: 640x480 in RGB888 becomes 480x640 with a stride of 1440.
    // rotate() writes into out.pixels only because the destination already has the turned size.
    out.width = upright.height;
    out.height = upright.width;
    out.stride = out.width * channels;
    out.pixels.resize(static_cast<std::size_t>(out.stride) * out.height);
    const cv::Mat source(upright.height, upright.width, CV_8UC(channels),
                         const_cast<std::uint8_t*>(upright.pixels.data()),
                         static_cast<std::size_t>(upright.stride));
    cv::Mat destination(out.height, out.width, CV_8UC(channels), out.pixels.data());
    cv::rotate(source, destination, cv::ROTATE_90_COUNTERCLOCKWISE);
    return true;
}

}  // namespace korvel
