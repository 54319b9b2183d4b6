/*
 * Pinhole camera arithmetic: a vertical field of view becomes a focal length in pixels and back,
 * and intrinsics follow a picture that is resized.
 */
#include <cmath>
#include <numbers>

#include "platform/vision/vision_types.h"

namespace korvel {

CameraIntrinsics CameraIntrinsics::fromVerticalFov(int width, int height, double fovDegrees) {
    CameraIntrinsics k;
    k.width = width;
    k.height = height;
    // Half the angle in radians, hence 360 and not 180: 90 degrees over 480 rows gives a tangent
    // of 1 and fy = 240.
    const double halfFov = fovDegrees * std::numbers::pi / 360.0;
    k.fy = height * 0.5 / std::tan(halfFov);
    k.fx = k.fy;
    k.cx = width * 0.5;
    k.cy = height * 0.5;
    return k;
}

CameraIntrinsics CameraIntrinsics::scaledTo(int newWidth, int newHeight) const {
    CameraIntrinsics k = *this;
    // Each axis has its own factor, so the aspect ratio may change. The stored width and height
    // must not be zero.
    const double sx = static_cast<double>(newWidth) / width;
    const double sy = static_cast<double>(newHeight) / height;
    k.width = newWidth;
    k.height = newHeight;
    k.fx *= sx;
    k.fy *= sy;
    k.cx *= sx;
    k.cy *= sy;
    return k;
}

double CameraIntrinsics::verticalFovDegrees() const {
    return 2.0 * std::atan(height * 0.5 / fy) * 180.0 / std::numbers::pi;
}

}  // namespace korvel
