/*
 * Moves a transform along a smooth curve at even speed. startup fixes the curve points from the
 * transform's position at that moment and measures a table of cumulative chord lengths. render
 * turns eased progress into a distance, parameterAt looks that distance up to get a curve
 * parameter, and pointAt and tangentAt evaluate the curve there. render reads the points and the
 * table that startup fills, so startup has to come first.
 */
#include "engine/tween/tween_path.h"

#include <algorithm>
#include <cmath>

#include "engine/math/quaternion.h"
#include "engine/scene/transform.h"

namespace korvel {

PathTween::PathTween(TweenManager& manager, TweenTarget target, Transform& transform,
                     std::vector<Vector3> waypoints, PathOptions options, float duration)
    : Tween(manager, duration, std::move(target)),
      transform_(transform),
      waypoints_(std::move(waypoints)),
      options_(options) {
    // Chords of the arc-length table are walked at constant parameter speed, which is not
    // constant along the curve: a table finer than the asked resolution keeps the speed even.
    samplesPerSegment_ = std::max(1, options_.resolution) * 16;
}

void PathTween::startup() {
    const Vector3 start = transform_.position();
    points_.clear();
    points_.push_back(start);
    for (const Vector3& w : waypoints_)
        points_.push_back(relative() ? start + w : w);

    const int samples = segments() * samplesPerSegment_;
    // The leading 0 makes lengths_[i] the distance at u = i / samplesPerSegment_. With resolution
    // 10 and two segments the table holds 2 * 160 + 1 = 321 entries.
    lengths_.assign(1, 0.0);
    Vector3 previous = start;
    for (int i = 1; i <= samples; ++i) {
        const Vector3 p = pointAt(static_cast<double>(i) / samplesPerSegment_);
        lengths_.push_back(lengths_.back() + Vector3::Distance(previous, p));
        previous = p;
    }
}

// Indices one step outside the curve get a mirrored point: with points_[0] at x = 0 and points_[1]
// at x = 2, index -1 gives x = -2. Needs at least two points, which the callers check first.
Vector3 PathTween::control(int index) const {
    const int last = segments();
    if (index < 0)
        return points_[0] * 2.0f - points_[1];
    if (index > last)
        return points_[last] * 2.0f - points_[last - 1];
    return points_[index];
}

Vector3 PathTween::pointAt(double u) const {
    if (segments() < 1)
        return points_[0];
    // The clamp puts the very end into the last segment: with three segments, u = 3 gives segment
    // 2 and t = 1.
    const int segment = std::clamp(static_cast<int>(std::floor(u)), 0, segments() - 1);
    const float t = static_cast<float>(u - segment);
    const Vector3 p0 = control(segment - 1), p1 = control(segment), p2 = control(segment + 1),
                  p3 = control(segment + 2);
    const float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

Vector3 PathTween::tangentAt(double u) const {
    if (segments() < 1)
        return Vector3::zero();
    const int segment = std::clamp(static_cast<int>(std::floor(u)), 0, segments() - 1);
    const float t = static_cast<float>(u - segment);
    const Vector3 p0 = control(segment - 1), p1 = control(segment), p2 = control(segment + 1),
                  p3 = control(segment + 2);
    return ((p2 - p0) + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * (2.0f * t) +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * (3.0f * t * t)) *
           0.5f;
}

// Finds the first table entry beyond the distance and interpolates back from it. For lengths 0, 2,
// 6 and distance 3 that is entry 2, a quarter of the way from entry 1, so the result is 1.25 /
// samplesPerSegment_.
double PathTween::parameterAt(double distance) const {
    const auto upper = std::upper_bound(lengths_.begin(), lengths_.end(), distance);
    if (upper == lengths_.end())
        return segments();
    const auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(upper - lengths_.begin(), 1));
    const double span = lengths_[i] - lengths_[i - 1];
    const double within = span > 0.0 ? (distance - lengths_[i - 1]) / span : 0.0;
    return (static_cast<double>(i - 1) + within) / samplesPerSegment_;
}

void PathTween::render(std::int64_t pass, double local, bool) {
    if (!checkAlive())
        return;
    const double total = lengths_.back();
    const double f = std::clamp(static_cast<double>(progress(local)), 0.0, 1.0);
    // When all points coincide there is no length to divide up, so progress is spread over the
    // parameter instead.
    const double u = total > 0.0 ? parameterAt(f * total) : f * segments();
    Vector3 position = pointAt(u);
    // Each pass continues from where the last one ended: a curve from x = 0 to x = 5 is shifted by
    // 10 in pass 2.
    if (loopType() == LoopType::Incremental)
        position += (points_.back() - points_.front()) * static_cast<float>(pass);
    if (snapping())
        position = {std::round(position.x), std::round(position.y), std::round(position.z)};
    transform_.setPosition(position);
    if (options_.orientToPath) {
        const Vector3 direction = tangentAt(u);
        // A vanishing tangent gives no direction to look in, so the rotation stays as it was.
        if (direction.sqrMagnitude() > 1e-12f)
            transform_.setRotation(Quaternion::LookRotation(direction, options_.up));
    }
}

}  // namespace korvel
