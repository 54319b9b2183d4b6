#pragma once

#include <vector>

#include "engine/math/vector.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

namespace korvel {

class Transform;

// Moves a transform along a Catmull-Rom curve through its start position and the waypoints, at
// constant speed: an arc-length table, sampled 16 × `resolution` times per segment, turns the eased
// progress into a distance along the curve. The ends use mirrored control points, so the curve
// leaves the start heading for the first waypoint and arrives along the last segment.
class PathTween final : public Tween {
  public:
    PathTween(TweenManager& manager, TweenTarget target, Transform& transform,
              std::vector<Vector3> waypoints, PathOptions options, float duration);

  private:
    void startup() override;
    void render(std::int64_t pass, double local, bool newPass) override;

    int segments() const { return static_cast<int>(points_.size()) - 1; }
    Vector3 control(int index) const;
    // Point and derivative at curve parameter u in [0, segments].
    Vector3 pointAt(double u) const;
    Vector3 tangentAt(double u) const;
    double parameterAt(double distance) const;

    Transform& transform_;
    std::vector<Vector3> waypoints_;
    PathOptions options_;
    std::vector<Vector3> points_;
    int samplesPerSegment_ = 1;
    std::vector<double> lengths_;  // arc length at u = i / samplesPerSegment_
};

}  // namespace korvel
