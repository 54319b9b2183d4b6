#include "platform/vision/focal_length_estimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "platform/vision/homography_check.h"

namespace korvel {

namespace {

// Views kept for the estimate.
constexpr std::size_t kWindow = 8;
// Golden-section steps over the focal length, between these shares of the views' own.
constexpr int kSearchSteps = 20;
constexpr double kSearchLow = 0.7;
constexpr double kSearchHigh = 1.4;
// Below this tilt the focal length barely changes the picture of a plane.
constexpr double kMinTiltDegrees = 15.0;
constexpr double kMinFovDegrees = 15.0;
constexpr double kMaxFovDegrees = 120.0;
// The two axes of the plane, under the estimated focal length, perpendicular and of equal
// length within these bounds; a homography fitted to a poor match misses them.
constexpr double kMaxAxisCosine = 0.05;
constexpr double kMaxAxisLengthGap = 0.05;

using Vector = std::array<double, 3>;

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

bool FocalLengthEstimator::add(const Homography& homography, int width, int height,
                               int referenceWidth, int referenceHeight, double printedWidth,
                               double printedHeight) {
    if (width <= 0 || height <= 0 || referenceWidth <= 0 || referenceHeight <= 0 ||
        !(printedWidth > 0.0) || !(printedHeight > 0.0)) {
        return false;
    }
    // The plane's axes in the picture, from the principal point, in units of equal length on
    // the print: the reference picture's pixels need not be square on it.
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    const double yScale = (printedHeight / referenceHeight) / (printedWidth / referenceWidth);
    const auto& h = homography;
    Vector a{h[0] - cx * h[6], h[3] - cy * h[6], h[6]};
    Vector b{(h[1] - cx * h[7]) / yScale, (h[4] - cy * h[7]) / yScale, h[7] / yScale};
    // With K = diag(f, f, 1): K^-1 a and K^-1 b are perpendicular and of equal length. Both
    // conditions are linear in 1 / f^2; least squares over the two.
    const double p1 = a[0] * b[0] + a[1] * b[1];
    const double q1 = a[2] * b[2];
    const double p2 = a[0] * a[0] + a[1] * a[1] - b[0] * b[0] - b[1] * b[1];
    const double q2 = a[2] * a[2] - b[2] * b[2];
    const double norm = p1 * p1 + p2 * p2;
    if (!(norm > 0.0))
        return false;
    const double inverseSquare = -(p1 * q1 + p2 * q2) / norm;
    if (!(inverseSquare > 0.0) || !std::isfinite(inverseSquare))
        return false;
    const double f = 1.0 / std::sqrt(inverseSquare);
    const double fov = 2.0 * std::atan(height * 0.5 / f) * 180.0 / std::numbers::pi;
    if (fov < kMinFovDegrees || fov > kMaxFovDegrees)
        return false;
    for (Vector* v : {&a, &b}) {
        (*v)[0] /= f;
        (*v)[1] /= f;
    }
    const double la = std::sqrt(dot(a, a));
    const double lb = std::sqrt(dot(b, b));
    if (std::fabs(dot(a, b)) > kMaxAxisCosine * la * lb ||
        std::fabs(la - lb) > kMaxAxisLengthGap * 0.5 * (la + lb)) {
        return false;
    }
    const Vector normal = cross(a, b);
    const double tilt =
        std::acos(std::min(1.0, std::fabs(normal[2]) / std::sqrt(dot(normal, normal)))) * 180.0 /
        std::numbers::pi;
    if (tilt < kMinTiltDegrees)
        return false;
    View view;
    std::array<Point2, 4> corners;
    if (!projectCorners(homography, referenceWidth, referenceHeight, corners))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        view.corners[i] = {static_cast<float>(corners[i].x / height),
                           static_cast<float>(corners[i].y / height)};
    view.width = printedWidth;
    view.height = printedHeight;
    view.aspect = static_cast<double>(width) / height;
    view.focal = f / height;
    views_.push_back(view);
    if (views_.size() > kWindow)
        views_.pop_front();
    estimate_ = fit();
    return true;
}

// The focal length minimising the squared distances between the corners of each view and those
// of the pose that best explains them.
std::optional<double> FocalLengthEstimator::fit() const {
    if (views_.size() < static_cast<std::size_t>(kMinViews))
        return std::nullopt;
    const auto gap = [this](double focal) {
        double sum = 0.0;
        for (const View& v : views_) {
            const cv::Matx33d k(focal, 0, v.aspect * 0.5, 0, focal, 0.5, 0, 0, 1);
            const double w = v.width * 0.5;
            const double h = v.height * 0.5;
            const std::vector<cv::Point3d> object{{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
            std::vector<cv::Point2d> image;
            for (const Point2& c : v.corners)
                image.emplace_back(c.x, c.y);
            cv::Mat rvec;
            cv::Mat tvec;
            if (!cv::solvePnP(object, image, k, cv::noArray(), rvec, tvec, false,
                              cv::SOLVEPNP_IPPE)) {
                return 1e9;
            }
            std::vector<cv::Point2d> projected;
            cv::projectPoints(object, rvec, tvec, k, cv::noArray(), projected);
            for (std::size_t i = 0; i < 4; ++i) {
                const cv::Point2d d = projected[i] - image[i];
                sum += d.dot(d);
            }
        }
        return sum;
    };
    std::vector<double> own;
    for (const View& v : views_)
        own.push_back(v.focal);
    std::nth_element(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2),
                     own.end());
    const double median = own[own.size() / 2];
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = std::log(median * kSearchLow);
    double b = std::log(median * kSearchHigh);
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double gc = gap(std::exp(c));
    double gd = gap(std::exp(d));
    for (int step = 0; step < kSearchSteps; ++step) {
        if (gc < gd) {
            b = d;
            d = c;
            gd = gc;
            c = b - ratio * (b - a);
            gc = gap(std::exp(c));
        } else {
            a = c;
            c = d;
            gc = gd;
            d = a + ratio * (b - a);
            gd = gap(std::exp(d));
        }
    }
    return std::exp((a + b) * 0.5);
}

std::optional<double> FocalLengthEstimator::verticalFovDegrees() const {
    if (!estimate_)
        return std::nullopt;
    return 2.0 * std::atan(0.5 / *estimate_) * 180.0 / std::numbers::pi;
}

}  // namespace korvel
