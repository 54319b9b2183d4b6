/*
 * Small float vectors passed by value, with the arithmetic, interpolation and angle helpers that
 * the rest of the maths builds on. Operators return new values, and the compound forms assign the
 * result of the plain ones. Helpers that divide by a length check for tiny lengths first and
 * return a defined result, while operator/ leaves that to the caller. Angles are in degrees, and
 * the interpolations clamp t to 0..1 unless their name says otherwise.
 */
#pragma once

#include <cmath>

#include "engine/math/mathf.h"

namespace korvel {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }

    float magnitude() const { return std::sqrt(x * x + y * y); }
    float sqrMagnitude() const { return x * x + y * y; }
    // A length of 1e-5 or less gives exactly zero instead of a noisy direction, so callers can
    // detect it by comparing with zero. A NaN length fails the comparison and ends as zero too.
    Vector2 normalized() const {
        const float m = magnitude();
        return m > 1e-5f ? Vector2{x / m, y / m} : zero();
    }

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    // Exact comparison without a tolerance; a vector with a NaN component is not even equal to
    // itself.
    constexpr bool operator==(const Vector2&) const = default;

    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    // Multiplies component by component; unlike Dot, the result is a vector.
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    // Signed angle in degrees from a to b, counter-clockwise positive.
    static float SignedAngle(Vector2 a, Vector2 b) {
        // Cross and dot product share the factor |a||b|, so neither input needs unit length. From
        // (1, 0) to (0, 1) gives 90, the reverse gives -90.
        return std::atan2(a.x * b.y - a.y * b.x, Dot(a, b)) * Mathf::Rad2Deg;
    }
};
constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // Lets a Vector2 be passed wherever a Vector3 is expected, at z = 0. The way back drops z and
    // has to be asked for with xy().
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}  // NOLINT: implicit as in the engine

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    // Saves the square root; a threshold compared with it must be squared as well, so 1e-6 here
    // means a length of 1e-3.
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    // Same cut-off as Vector2. Quaternion::AngleAxis and LookRotation rely on the exact zero to
    // recognise a missing direction.
    Vector3 normalized() const {
        const float m = magnitude();
        return m > 1e-5f ? Vector3{x / m, y / m, z / m} : zero();
    }
    constexpr Vector2 xy() const { return {x, y}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector3&) const = default;
    // The index is not range-checked: everything other than 0 and 1 selects z.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order matters: Cross(up, forward) is right, and swapping the arguments negates it.
    // Parallel or zero inputs give zero.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Works on each component separately, so the result can mix both inputs: (1, 5, 0) and (3, 2,
    // 0) give (1, 2, 0). fmin ignores a NaN when the other value is a number.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // t outside 0..1 continues along the line beyond a or b.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    // Steps at most maxDelta along the straight line: from x = 0 towards x = 10 with 3 gives 3. A
    // negative maxDelta moves away from the target.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        const Vector3 d = target - current;
        const float m = d.magnitude();
        // Returning the target itself avoids overshoot and rounding residue, so callers can test
        // for arrival with ==. The zero test prevents a division by zero when maxDelta is
        // negative.
        if (m <= maxDelta || m == 0.0f)
            return target;
        return current + d / m * maxDelta;
    }
    // Unsigned angle in degrees between two directions.
    static float Angle(Vector3 a, Vector3 b) {
        const float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        // A zero vector has no direction; the angle is defined as 0.
        if (denom < 1e-15f)
            return 0.0f;
        // Rounding can bring the quotient slightly outside -1..1, where acos returns NaN.
        return std::acos(Mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2,
    // 0, 0) is 6 / 4 times (2, 0, 0), which is (3, 0, 0).
    static Vector3 Project(Vector3 v, Vector3 onNormal) {
        const float sq = onNormal.sqrMagnitude();
        return sq < Mathf::Epsilon ? zero() : onNormal * (Dot(v, onNormal) / sq);
    }
    // Damps each axis on its own with its own component of `velocity`. Keep one velocity vector
    // per moving value and pass it again on the next call.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                              float deltaTime) {
        return {Mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime),
                Mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime),
                Mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime)};
    }
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // For use with Matrix4x4, w = 1 makes a point that translation moves and w = 0 a direction
    // that it doesn't.
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    // Drops w without dividing by it.
    constexpr Vector3 xyz() const { return {x, y, z}; }
    constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vector4&) const = default;
    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
};

}  // namespace korvel
