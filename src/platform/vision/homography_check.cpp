/*
 * Projects points and picture corners through a homography and judges whether the outline could be
 * a real view of a flat picture. `plausibleHomography` builds on `projectCorners`, which builds on
 * `projectPoint`, and a failure in either refuses the whole homography. The tests run on the four
 * projected corners: turning direction, area, edge lengths, then angles.
 */
#include "platform/vision/homography_check.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr double kMinAreaFraction = 0.002;  // of the camera picture
// Above 1 because a target seen close up extends past the frame. For 640x480, areas from about 614
// to 9216000 square pixels pass.
constexpr double kMaxAreaFraction = 30.0;
constexpr double kMinEdge = 8.0;  // pixels
constexpr double kMaxOppositeEdgeRatio = 6.0;
constexpr double kMinCornerCos = -0.966;  // corner angles within 15..165 degrees
constexpr double kMaxCornerCos = 0.966;

// Positive when the path o, a, b turns clockwise on screen: (0,0), (10,0), (10,10) gives 100.
double cross(Point2 o, Point2 a, Point2 b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

double length(Point2 a, Point2 b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

}  // namespace

bool projectPoint(const Homography& h, Point2 in, Point2& out) {
    const double w = h[6] * in.x + h[7] * in.y + h[8];
    // Refuses points on or beyond the plane's horizon, and a w that is not a number. The sign of
    // the matrix matters: negating all nine values describes the same mapping but fails here.
    if (!(w > 1e-9))
        return false;
    out.x = static_cast<float>((h[0] * in.x + h[1] * in.y + h[2]) / w);
    out.y = static_cast<float>((h[3] * in.x + h[4] * in.y + h[5]) / w);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Corners come out in the order top left, top right, bottom right, bottom left of the reference
// picture. On false, some may already be written.
bool projectCorners(const Homography& h, int width, int height, std::array<Point2, 4>& corners) {
    const float w = static_cast<float>(width);
    const float ht = static_cast<float>(height);
    const Point2 picture[4] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}};
    for (int i = 0; i < 4; ++i) {
        if (!projectPoint(h, picture[i], corners[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}

bool plausibleHomography(const Homography& h, int pictureWidth, int pictureHeight, int frameWidth,
                         int frameHeight) {
    std::array<Point2, 4> c;
    if (!projectCorners(h, pictureWidth, pictureHeight, c))
        return false;
    // Picture corners run clockwise on screen (y down): every turn must be positive.
    double area = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Point2 a = c[static_cast<std::size_t>(i)];
        const Point2 b = c[static_cast<std::size_t>((i + 1) % 4)];
        const Point2 n = c[static_cast<std::size_t>((i + 2) % 4)];
        // A mirrored outline turns the other way, and a crossed one turns both ways; collinear
        // corners give zero.
        if (cross(a, b, n) <= 0.0)
            return false;
        // Shoelace sum, twice the area: a 100 by 50 rectangle adds up to 10000, halved below to
        // 5000.
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    area *= 0.5;
    const double frameArea = static_cast<double>(frameWidth) * frameHeight;
    if (area < kMinAreaFraction * frameArea || area > kMaxAreaFraction * frameArea)
        return false;
    double edges[4];
    for (int i = 0; i < 4; ++i) {
        edges[i] = length(c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>((i + 1) % 4)]);
        if (edges[i] < kMinEdge)
            return false;
    }
    for (int i = 0; i < 2; ++i) {
        // Edges i and i + 2 face each other. The minimum length checked above keeps the divisor
        // from being zero, here and in the angles below; 120 against 18 pixels gives 6.7 and is
        // refused.
        const double ratio = std::max(edges[i], edges[i + 2]) / std::min(edges[i], edges[i + 2]);
        if (ratio > kMaxOppositeEdgeRatio)
            return false;
    }
    for (int i = 0; i < 4; ++i) {
        const Point2 p = c[static_cast<std::size_t>((i + 3) % 4)];
        const Point2 o = c[static_cast<std::size_t>(i)];
        const Point2 n = c[static_cast<std::size_t>((i + 1) % 4)];
        const double ax = p.x - o.x, ay = p.y - o.y, bx = n.x - o.x, by = n.y - o.y;
        // Cosine of the angle at corner `o` between its two neighbours: near 1 the corner is a
        // spike, near -1 it is almost flat.
        const double cosAngle = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
        if (cosAngle < kMinCornerCos || cosAngle > kMaxCornerCos)
            return false;
    }
    return true;
}

}  // namespace korvel
