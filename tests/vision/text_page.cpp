/*
 * Draws made-up pages of text, works out how a camera would see them and renders that view as a
 * grainy photograph. A page from textPage and the matrix from pageView meet in photograph, which
 * warps the page over a background texture, then blurs it and adds noise. Drawing happens in
 * OpenCV matrices whose channels are kept in RGB order; asMat and fromMat carry pictures between
 * those and CameraImage. The random numbers drawn here come from generators set from the seed, so
 * a test can repeat them.
 */
#include "vision/text_page.h"

#include <cmath>
#include <random>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/procedural_texture.h"

namespace korvel::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Joins one to three syllables. Taking plain remainders of the engine's output, not a standard
// distribution, gives the same words with every standard library.
std::string word(std::mt19937_64& random) {
    static const char* const syllables[] = {"ma", "ri",  "on", "te", "la",  "vo",  "chu", "pre",
                                            "sa", "ble", "in", "de", "qu",  "ar",  "est", "nou",
                                            "ti", "ver", "co", "ul", "gra", "ste", "pi",  "ro"};
    std::string out;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i)
        out += syllables[random() % std::size(syllables)];
    return out;
}

// Wraps the pixels without copying, so the image must outlive the matrix. Writes go through to the
// image despite the const: fromMat fills its picture that way, and photograph clones before it
// draws.
cv::Mat asMat(const CameraImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC3,
                   const_cast<std::uint8_t*>(image.pixels.data()),
                   static_cast<std::size_t>(image.stride));
}

CameraImage fromMat(const cv::Mat& rgb) {
    CameraImage out;
    out.format = CameraPixelFormat::RGB888;
    out.width = rgb.cols;
    out.height = rgb.rows;
    out.stride = rgb.cols * 3;
    out.pixels.resize(static_cast<std::size_t>(out.stride) * out.height);
    // The buffer needs its final size by now: copyTo fills a destination of matching size and type
    // in place, but would give any other a new buffer.
    rgb.copyTo(asMat(out));
    return out;
}

}  // namespace

CameraImage textPage(int width, int height, std::uint64_t seed) {
    std::mt19937_64 random(seed * 7919 + 17);
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(250, 248, 244));
    const int margin = width / 12;
    const double scale = width / 900.0;
    std::string title;
    for (int i = 0; i < 3; ++i)
        title += word(random) + " ";
    cv::putText(page, title, {margin, margin + static_cast<int>(40 * scale)},
                cv::FONT_HERSHEY_DUPLEX, 1.6 * scale, cv::Scalar(20, 30, 120), 2, cv::LINE_AA);
    const int lineHeight = static_cast<int>(34 * scale);
    int y = margin + static_cast<int>(110 * scale);
    while (y < height - margin) {
        std::string line;
        int x = margin;
        for (;;) {
            const std::string next = word(random) + " ";
            int baseline = 0;
            const cv::Size size =
                cv::getTextSize(next, cv::FONT_HERSHEY_SIMPLEX, 0.9 * scale, 2, &baseline);
            // The word that does not fit is dropped, not carried over to the next line.
            if (x + size.width > width - margin)
                break;
            line += next;
            x += size.width;
        }
        cv::putText(page, line, {margin, y}, cv::FONT_HERSHEY_SIMPLEX, 0.9 * scale,
                    cv::Scalar(25, 25, 25), 2, cv::LINE_AA);
        // A paragraph break now and then.
        y += lineHeight * (random() % 6 == 0 ? 2 : 1);
    }
    return fromMat(page);
}

Homography pageView(int pageWidth, int pageHeight, int width, int height, double pageHeightFraction,
                    double yaw, double pitch, double roll) {
    const double f = height * 0.5 / std::tan(25.0 * kPi / 180.0);
    const cv::Matx33d k(f, 0, width * 0.5, 0, f, height * 0.5, 0, 0, 1);
    // The page 1 unit high, at the distance that makes it the given part of the picture.
    const double distance = f / (pageHeightFraction * height);
    const double s = 1.0 / pageHeight;
    // Page pixels to plane units, centre at the origin: on a 600 x 800 page the corner (0, 0) goes
    // to (-0.375, -0.5).
    const cv::Matx33d toPlane(s, 0, -0.5 * pageWidth * s, 0, s, -0.5, 0, 0, 1);
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(0, 0, roll * kPi / 180.0), r);
    cv::Matx33d ry;
    cv::Rodrigues(cv::Vec3d(0, yaw * kPi / 180.0, 0), ry);
    cv::Matx33d rx;
    cv::Rodrigues(cv::Vec3d(pitch * kPi / 180.0, 0, 0), rx);
    // Read from the right: yaw turns the page first, then pitch, then roll.
    r = r * rx * ry;
    // The page lies at z = 0, so the third rotation column drops out and the translation takes its
    // place.
    const cv::Matx33d rt(r(0, 0), r(0, 1), 0, r(1, 0), r(1, 1), 0, r(2, 0), r(2, 1), distance);
    const cv::Matx33d h = k * rt * toPlane;
    Homography out;
    for (int i = 0; i < 9; ++i)
        out[static_cast<std::size_t>(i)] = h(i / 3, i % 3) / h(2, 2);
    return out;
}

CameraImage photograph(const CameraImage& page, const Homography& view, int width, int height,
                       std::uint64_t seed, double blur, double noise) {
    const CameraImage background = proceduralTexture(width, height, seed + 500000);
    cv::Mat picture = asMat(background).clone();
    const cv::Matx33d h(view.data());
    // The transparent border leaves pixels outside the page untouched, which keeps the background
    // there.
    cv::warpPerspective(asMat(page), picture, h, picture.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    if (blur > 0.0)
        cv::GaussianBlur(picture, picture, cv::Size(), blur);
    if (noise > 0.0) {
        // Signed 16-bit values let the grain darken as well as brighten; the conversion back
        // clamps, so 250 plus 9 gives 255.
        cv::Mat grain(picture.size(), CV_16SC3);
        cv::theRNG().state = seed * 31 + 7;
        cv::randn(grain, 0, noise);
        cv::Mat sum;
        picture.convertTo(sum, CV_16SC3);
        sum += grain;
        sum.convertTo(picture, CV_8UC3);
    }
    return fromMat(picture);
}

}  // namespace korvel::testing
