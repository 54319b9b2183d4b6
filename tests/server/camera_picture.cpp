/*
 * Makes the pictures that the server tests send or store. The poster functions each fill in a
 * synthetic scene, from a file, a given image or a seed, and pass it to render(), which
 * photographs it with a synthetic camera; cameraPicture() then turns the frame into a small grey
 * JPEG with matching intrinsics. writeGeneratedPoster() and generatedPosterPicture() draw the same
 * poster for the same seed, so a file written by one shows what the other photographs.
 */
#include "camera_picture.h"

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/gray_conversion.h"
#include "platform/vision/procedural_texture.h"
#include "platform/vision/synthetic_camera.h"

namespace korvel::server::testing {
namespace {

constexpr int kLongSide = 480;

// Size, field of view and keyframes are overwritten here, so callers set only the poster, its
// width and the seed.
CameraPicture render(SyntheticScript script, const SyntheticKeyframe& state) {
    script.width = 640;
    script.height = 480;
    script.fov = 50.0;
    script.keyframes = {state};
    SyntheticCamera camera(script);
    return cameraPicture(camera.render(state), *camera.intrinsics());
}

}  // namespace

CameraPicture cameraPicture(const CameraImage& frame, const CameraIntrinsics& intrinsics) {
    std::string error;
    const GrayImage image = toGray(frame, 0, error);
    if (image.empty())
        throw std::runtime_error("camera picture: " + error);
    // The matrix borrows the pixels without copying them, so `image` must outlive it and its rows
    // must be packed without padding. The cast is there because the constructor takes a non-const
    // pointer; `gray` is only read.
    const cv::Mat gray(image.height, image.width, CV_8UC1,
                       const_cast<std::uint8_t*>(image.pixels.data()));
    // A 640 x 480 frame gets 480 / 640 = 0.75 and becomes 480 x 360. A frame with a longer side
    // below 480 is enlarged.
    const double scale = static_cast<double>(kLongSide) / std::max(gray.cols, gray.rows);
    cv::Mat small;
    cv::resize(gray, small, cv::Size(), scale, scale, cv::INTER_AREA);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", small, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    // Scaled to the size the resize really produced, after rounding, so that the numbers fit the
    // JPEG's own pixels.
    const auto k = intrinsics.scaledTo(small.cols, small.rows);
    return {std::string(jpeg.begin(), jpeg.end()),
            "{\"fx\":" + std::to_string(k.fx) + ",\"fy\":" + std::to_string(k.fy) +
                ",\"cx\":" + std::to_string(k.cx) + ",\"cy\":" + std::to_string(k.cy) + "}"};
}

CameraPicture posterPicture(const std::filesystem::path& posterPng, double width,
                            const SyntheticKeyframe& state) {
    const cv::Mat bgr = cv::imread(posterPng.string(), cv::IMREAD_COLOR);
    if (bgr.empty())
        throw std::runtime_error("cannot read " + posterPng.string());
    cv::Mat rgb;
    // OpenCV reads files as BGR, while the scene's poster is declared RGB888.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    SyntheticScript script;
    script.poster.format = CameraPixelFormat::RGB888;
    script.poster.width = rgb.cols;
    script.poster.height = rgb.rows;
    script.poster.stride = rgb.cols * 3;
    // One copy is enough because the converted matrix is a single block of rows * stride bytes.
    script.poster.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
    script.markerWidth = width;
    return render(std::move(script), state);
}

CameraPicture posterImagePicture(CameraImage poster, double width, const SyntheticKeyframe& state) {
    SyntheticScript script;
    script.poster = std::move(poster);
    script.markerWidth = width;
    // A background drawn from a seed no generated target set reaches.
    script.seed = 1000003;
    return render(std::move(script), state);
}

CameraPicture generatedPosterPicture(std::uint64_t seed, const SyntheticKeyframe& state) {
    SyntheticScript script;
    script.poster = proceduralTexture(640, 480, seed);
    script.markerWidth = 0.2;
    // Differs from the poster's own seed for every value: seed 1 gives 36, seed 2 gives 67.
    script.seed = seed * 31 + 5;
    return render(std::move(script), state);
}

void writeGeneratedPoster(const std::filesystem::path& file, std::uint64_t seed) {
    CameraImage poster = proceduralTexture(640, 480, seed);
    const cv::Mat rgb(poster.height, poster.width, CV_8UC3, poster.pixels.data());
    cv::Mat bgr;
    // imwrite expects BGR, so without the swap red and blue would change places in the file.
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite(file.string(), bgr))
        throw std::runtime_error("cannot write " + file.string());
}

// The extension, with its dot, chooses the encoder. A single grey level leaves nothing in the
// picture to recognise.
std::string plainPicture(int width, int height, const char* extension) {
    const cv::Mat grey(height, width, CV_8UC1, cv::Scalar(128));
    std::vector<std::uint8_t> bytes;
    cv::imencode(extension, grey, bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvel::server::testing
