/*
 * Builds, combines, applies and inverts 4x4 matrices. Points and vectors are columns on the right,
 * so in a product the right-hand matrix acts first, and translation sits in the last column. Both
 * projections look along +z and map depth to the range -1 to 1. The three Multiply methods go
 * through the Vector4 product and differ in the w they feed in and in what they do with the w that
 * comes out.
 */
#include "engine/math/matrix4x4.h"

#include <cmath>

namespace korvel {

// Scales first, then rotates, then translates. The quaternion must have unit length, as it is not
// normalised here.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // The bottom row is never written below, so this needs a default matrix to be the identity.
    Matrix4x4 r;
    // Each column is a rotated axis times its scale. For 90 degrees about z, zz and wz are 0.5, so
    // the first column is (0, s.x, 0).
    r(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r(1, 0) = (2 * (xy + wz)) * s.x;
    r(2, 0) = (2 * (xz - wy)) * s.x;
    r(0, 1) = (2 * (xy - wz)) * s.y;
    r(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r(2, 1) = (2 * (yz + wx)) * s.y;
    r(0, 2) = (2 * (xz + wy)) * s.z;
    r(1, 2) = (2 * (yz - wx)) * s.z;
    r(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    // The angle is the full vertical field of view; 90 degrees gives f = 1.
    const float f = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    // Cleared because, unlike in TRS() and Ortho(), the last diagonal element must be 0.
    r.m.fill(0.0f);
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // With near 1 and far 3 these two terms are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives
    // 3 / 3 = 1.
    r(2, 2) = (zFar + zNear) / (zFar - zNear);
    r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    // Copies z into w, so the later division by w shrinks distant things.
    r(3, 2) = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
    Matrix4x4 r;
    // Each axis range is mapped to -1 to 1 and must not be empty. Left 0 and right 10 give scale
    // 0.2 and offset -1, so x = 10 lands on 1.
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(row, k) * o(k, col);
            r(row, col) = sum;
        }
    }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = (*this)(row, 0) * in[0] + (*this)(row, 1) * in[1] + (*this)(row, 2) * in[2] +
                   (*this)(row, 3) * in[3];
    }
    return {out[0], out[1], out[2], out[3]};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Vector4 r = *this * Vector4{p, 1.0f};
    // A w of 0 has no finite point; dividing by 1 instead avoids infinities.
    const float w = r.w != 0.0f ? r.w : 1.0f;
    return {r.x / w, r.y / w, r.z / w};
}

// Drops w without dividing, so it suits matrices whose bottom row is 0, 0, 0, 1, not projections.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Vector4 r = *this * Vector4{p, 1.0f};
    return r.xyz();
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    // With w = 0 the translation column has no effect, as fits directions and offsets.
    const Vector4 r = *this * Vector4{v, 0.0f};
    return r.xyz();
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r(row, col) = (*this)(col, row);
    return r;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Cofactor expansion; a singular matrix yields the zero matrix.
    const auto& a = m;
    // Collects the transposed cofactors first. The flat indices work for row or column storage
    // alike, since transposing a matrix transposes its inverse.
    std::array<float, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the cofactors already computed, expanding along the first four stored elements.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // The limit is absolute, so very small scales count as singular: a uniform scale of 1e-7 has
    // determinant 1e-21 and yields zeros.
    if (std::fabs(det) < 1e-20f) {
        r.m.fill(0.0f);
        return r;
    }
    for (int i = 0; i < 16; ++i)
        r.m[i] = inv[i] / det;
    return r;
}

}  // namespace korvel
