/*
 * Turns a camera picture into a tightly packed 8-bit grey one, shrunk if it is too wide. The size
 * and buffer are checked first, since the OpenCV views used here trust the dimensions they are
 * given.
 */
#include "platform/vision/gray_conversion.h"

#include <opencv2/imgproc.hpp>

#include "platform/camera_image_turn.h"

namespace korvel {

bool cameraImageConsistent(const CameraImage& image) {
    const int bpp = cameraBytesPerPixel(image.format);
    // The size limits are tested before the stride, which keeps `width * bpp` small enough for an
    // int.
    if (bpp == 0 || image.width <= 0 || image.height <= 0 || image.width > 16384 ||
        image.height > 16384 || image.stride < image.width * bpp) {
        return false;
    }
    // The last row needs no padding: 640x480 at 3 bytes with a stride of 1928 needs 1928 * 479 +
    // 1920 = 925432 bytes.
    const std::size_t needed = static_cast<std::size_t>(image.stride) * (image.height - 1) +
                               static_cast<std::size_t>(image.width) * bpp;
    return image.pixels.size() >= needed;
}

GrayImage toGray(const CameraImage& image, int maxWidth, std::string& error) {
    if (!cameraImageConsistent(image)) {
        error = "camera picture " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + " is empty or inconsistent with its buffer";
        return {};
    }
    const int bpp = cameraBytesPerPixel(image.format);
    const cv::Mat source(image.height, image.width, CV_8UC(bpp),
                         const_cast<std::uint8_t*>(image.pixels.data()),
                         static_cast<std::size_t>(image.stride));
    cv::Mat gray;
    if (bpp == 3) {
        cv::cvtColor(source, gray, cv::COLOR_RGB2GRAY);
    } else if (bpp == 4) {
        cv::cvtColor(source, gray, cv::COLOR_RGBA2GRAY);
    } else {
        gray = source;
    }
    GrayImage out;
    if (maxWidth > 0 && gray.cols > maxWidth) {
        // 1920x1080 limited to 640 gives 1080 * 640 / 1920 = 360 rows; a very flat picture keeps
        // at least one.
        const int h = std::max(1, gray.rows * maxWidth / gray.cols);
        cv::resize(gray, gray, cv::Size(maxWidth, h), 0, 0, cv::INTER_AREA);
    }
    out.width = gray.cols;
    out.height = gray.rows;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    cv::Mat dst(out.height, out.width, CV_8UC1, out.pixels.data());
    // `dst` already has the right size and type, so the copy lands in `out.pixels` and drops any
    // row padding.
    gray.copyTo(dst);
    return out;
}

}  // namespace korvel
