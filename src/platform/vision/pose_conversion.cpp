/*
 * Translates poses between OpenCV's marker frame and the engine's world, in both directions. Each
 * direction combines the same two axis reflections with a transposed rotation and a scale from
 * metres to world units, so the two functions undo each other only when given the same marker
 * width. The error functions compare two engine poses.
 */
#include "platform/vision/pose_conversion.h"

#include <cmath>

namespace korvel {

namespace {

using Mat3 = std::array<double, 9>;  // row-major

// Takes (1, 2, 3) to (-1, -3, 2). Both matrices are orthogonal, so the transpose serves as the
// inverse, and kD is its own inverse.
constexpr Mat3 kM = {-1, 0, 0, 0, 0, -1, 0, 1, 0};
constexpr Mat3 kD = {1, 0, 0, 0, -1, 0, 0, 0, 1};

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s +=
                    a[static_cast<std::size_t>(i * 3 + k)] * b[static_cast<std::size_t>(k * 3 + j)];
            r[static_cast<std::size_t>(i * 3 + j)] = s;
        }
    }
    return r;
}

Mat3 transpose(const Mat3& a) {
    return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

std::array<double, 3> transform(const Mat3& a, const std::array<double, 3>& v) {
    return {a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
            a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
}

Vector3 toVector(const std::array<double, 3>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

Pose cameraPoseInWorld(const MarkerPose& marker, double markerWidthMetres) {
    // World units per metre; the marker width must be positive.
    const double s = kTargetWorldWidth / markerWidthMetres;
    const Mat3 rt = transpose(marker.rotation);
    const auto c = transform(rt, marker.translation);
    // The camera centre c solves R c + t = 0. With R the identity and t = (0, 0, 2), c is (0, 0,
    // -2), which kM turns into (0, 2, 0): two metres above the marker, before scaling.
    const std::array<double, 3> centre{-c[0], -c[1], -c[2]};
    const auto position = transform(kM, centre);
    const Mat3 world = multiply(multiply(kM, rt), kD);
    // The columns of `world` are the camera's axes in the world: the third is forward, the second
    // up. They are already perpendicular, so LookRotation keeps both, and the first column follows
    // from them.
    const Vector3 forward{static_cast<float>(world[2]), static_cast<float>(world[5]),
                          static_cast<float>(world[8])};
    const Vector3 up{static_cast<float>(world[1]), static_cast<float>(world[4]),
                     static_cast<float>(world[7])};
    return Pose{toVector({position[0] * s, position[1] * s, position[2] * s}),
                Quaternion::LookRotation(forward, up)};
}

MarkerPose markerPoseFromCamera(const Pose& camera, double markerWidthMetres) {
    const double s = kTargetWorldWidth / markerWidthMetres;
    const Vector3 x = camera.rotation * Vector3{1, 0, 0};
    const Vector3 y = camera.rotation * Vector3{0, 1, 0};
    const Vector3 z = camera.rotation * Vector3{0, 0, 1};
    // The rotated unit axes become the columns of the row-major matrix, matching the columns read
    // in cameraPoseInWorld.
    const Mat3 world = {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
    // R = D world^T M (inverse of world = M R^T D).
    MarkerPose pose;
    pose.rotation = multiply(multiply(kD, transpose(world)), kM);
    // Undoes the scale, then kM, to get the camera centre in the marker frame in metres.
    const auto centre = transform(
        transpose(kM), {camera.position.x / s, camera.position.y / s, camera.position.z / s});
    const auto rc = transform(pose.rotation, centre);
    // From R c + t = 0 again, this time solved for t.
    pose.translation = {-rc[0], -rc[1], -rc[2]};
    return pose;
}

double rotationErrorDegrees(const Pose& a, const Pose& b) {
    return Quaternion::Angle(a.rotation, b.rotation);
}

double positionError(const Pose& a, const Pose& b) {
    return Vector3::Distance(a.position, b.position);
}

}  // namespace korvel
