/*
 * Paints a busy random picture from a seed: a vertical colour gradient, then filled shapes, lines
 * and words, each layer over the last. All choices come from one generator in drawing order, so
 * adding or removing a single draw changes everything painted after it. The finished pixels are
 * copied into a camera image.
 */
#include "platform/vision/procedural_texture.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace korvel {

CameraImage proceduralTexture(int width, int height, std::uint64_t seed) {
    CameraImage out;
    if (width <= 0 || height <= 0)
        return out;
    // Multiplying by an odd constant modulo 2^64 keeps different seeds different, and the added 1
    // gives seed 0 a non-zero state.
    cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 1);
    cv::Mat image(height, width, CV_8UC3);
    const cv::Vec3b a(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    const cv::Vec3b b(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    for (int y = 0; y < height; ++y) {
        // t runs from 0 in the top row to 1 in the bottom one; the max() avoids dividing by zero
        // when there is one row.
        const double t = static_cast<double>(y) / std::max(1, height - 1);
        cv::Vec3b c;
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<unsigned char>(a[k] * (1 - t) + b[k] * t);
        image.row(y).setTo(c);
    }
    const int scale = std::max(width, height);
    auto colour = [&rng] {
        return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    };
    auto point = [&] { return cv::Point(rng.uniform(0, width), rng.uniform(0, height)); };
    for (int i = 0; i < 160; ++i) {
        // The upper bound is exclusive: a longer side of 800 gives radii from 12 to 82. The added
        // 2 and 3 keep the range non-empty in tiny pictures, and r at least 2 keeps uniform(1, r)
        // valid below.
        const int r = rng.uniform(scale / 80 + 2, scale / 10 + 3);
        switch (rng.uniform(0, 4)) {
            case 0:
                cv::circle(image, point(), r, colour(), cv::FILLED, cv::LINE_AA);
                break;
            case 1: {
                // Drawn once and kept, since both corners depend on it. The offsets may be
                // negative, as any two opposite corners describe the rectangle.
                const cv::Point p = point();
                cv::rectangle(image, p, p + cv::Point(rng.uniform(-r, r), rng.uniform(-r, r)),
                              colour(), cv::FILLED);
                break;
            }
            case 2:
                cv::ellipse(image, point(), cv::Size(r, rng.uniform(1, r)), rng.uniform(0, 180), 0,
                            360, colour(), cv::FILLED, cv::LINE_AA);
                break;
            default: {
                std::vector<cv::Point> polygon;
                const cv::Point centre = point();
                // Five unordered points around the centre, so the outline may cross itself and
                // leave holes, which adds further corners.
                for (int k = 0; k < 5; ++k)
                    polygon.push_back(centre + cv::Point(rng.uniform(-r, r), rng.uniform(-r, r)));
                cv::fillPoly(image, std::vector<std::vector<cv::Point>>{polygon}, colour(),
                             cv::LINE_AA);
                break;
            }
        }
    }
    for (int i = 0; i < 60; ++i)
        cv::line(image, point(), point(), colour(), rng.uniform(1, 4), cv::LINE_AA);
    static const char* const kWords[] = {"KORVEL",  "Affiche", "Scan",  "Jeu",   "2024",
                                         "Bonjour", "AR",      "Gagne", "Promo", "Voir"};
    for (int i = 0; i < 40; ++i) {
        // Text grows with the picture: a longer side of 800 gives sizes from 0.4 to 2.4.
        const double size = rng.uniform(0.4, 0.4 + scale / 400.0);
        // The 10 must match the number of words in kWords; 0 to 7 are OpenCV's Hershey fonts. Text
        // running past the border is clipped.
        cv::putText(image, kWords[rng.uniform(0, 10)], point(), rng.uniform(0, 8), size, colour(),
                    rng.uniform(1, 3), cv::LINE_AA);
    }
    out.format = CameraPixelFormat::RGB888;
    out.width = width;
    out.height = height;
    out.stride = width * 3;
    out.pixels.resize(static_cast<std::size_t>(out.stride) * height);
    // One copy is enough because a freshly allocated cv::Mat has no gaps between rows, which
    // matches the stride of width * 3.
    std::memcpy(out.pixels.data(), image.data, out.pixels.size());
    return out;
}

}  // namespace korvel
