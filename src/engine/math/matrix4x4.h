#pragma once

#include <array>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

// Column-major 4x4 matrix: m[column * 4 + row]. Vectors are columns (M * v).
struct Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Translate(Vector3 t) { return TRS(t, Quaternion::identity(), Vector3::one()); }
    static Matrix4x4 Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }
    static Matrix4x4 Scale(Vector3 s) { return TRS(Vector3::zero(), Quaternion::identity(), s); }
    // Projection to clip space with depth in [-1, 1]; the camera looks down +z.
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar);

    float operator()(int row, int col) const { return m[col * 4 + row]; }
    float& operator()(int row, int col) { return m[col * 4 + row]; }

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    // Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform of a point (ignores the projective row).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    Vector3 getPosition() const { return {m[12], m[13], m[14]}; }
    bool operator==(const Matrix4x4&) const = default;
};

}  // namespace korvel
