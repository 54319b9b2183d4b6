#pragma once

#include <optional>
#include <vector>

#include "platform/vision/target_database.h"

namespace korvel {

// Marker pose from picture-to-camera correspondences with the target's printed size and the
// camera intrinsics: the planar PnP solutions (IPPE) refined by Levenberg-Marquardt.
class PoseSolver {
  public:
    // Camera pictures of this size; points are given in its pixels.
    explicit PoseSolver(CameraIntrinsics intrinsics) : intrinsics_(intrinsics) {}

    // Of the candidate poses the one with the lowest reprojection error of the points is
    // kept; `previous`, the pose of the last picture, only breaks ties between mirrored ones.
    std::optional<MarkerPose> solve(const std::vector<Point2>& picturePoints,
                                    const std::vector<Point2>& imagePoints, const Target& target,
                                    const MarkerPose* previous = nullptr) const;

    const CameraIntrinsics& intrinsics() const { return intrinsics_; }

  private:
    CameraIntrinsics intrinsics_;
};

}  // namespace korvel
