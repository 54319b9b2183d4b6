/*
 * Builds rotations from an axis and angle, Euler angles or directions, applies them to vectors,
 * reads them back as Euler angles and blends between them. Angles are degrees at the interface and
 * radians inside. Input without a usable direction or length gives the identity instead of NaN.
 * The rotation and blend formulas expect unit quaternions, so results that could drift from unit
 * length are normalised before they are returned.
 */
#include "engine/math/quaternion.h"

#include <cmath>

namespace korvel {

namespace {

// Wraps into [0, 360): -30 becomes 330 and 725 becomes 5.
float normaliseDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0.0f)
        d += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float, which must read as 0.
    if (d >= 360.0f)
        d -= 360.0f;
    return d;
}

}  // namespace

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    const Vector3 n = axis.normalized();
    // normalized() returns exactly zero for a too short axis, so the exact comparison is enough.
    if (n.sqrMagnitude() == 0.0f)
        return identity();
    const float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// The rightmost factor acts first: z, then x, then y. eulerAngles() assumes this order, so the two
// must change together.
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) *
           AngleAxis(zDeg, Vector3::forward());
}

// Needs a unit quaternion. A 90 degree turn about y takes (0, 0, 1) to (1, 0, 0).
Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    const Vector3 q{x, y, z};
    const Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::normalized() const {
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f)
        return identity();
    return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::eulerAngles() const {
    const Quaternion q = normalized();
    // Rotation matrix entries of R = Ry * Rx * Rz.
    const float r12 = 2.0f * (q.y * q.z - q.w * q.x);
    const float r10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float r11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float r02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float r22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    // r12 is -sin(x); rounding can push it just past 1, where asin would give NaN.
    const float sx = Mathf::Clamp(-r12, -1.0f, 1.0f);
    float ex;
    float ey;
    float ez;
    // Both arguments of each atan2 carry a factor cos(x), which cancels here but vanishes near x =
    // 90 or -90.
    if (std::fabs(sx) < 0.99999f) {
        ex = std::asin(sx);
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        // Gimbal lock: fold the z turn into y.
        const float r20 = 2.0f * (q.x * q.z - q.w * q.y);
        const float r00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        ex = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
        // Only y - z (x = 90) or y + z (x = -90) can be recovered here: Euler(90, 30, 10) reads
        // back as about (90, 20, 0).
        ey = std::atan2(-r20, r00);
        ez = 0.0f;
    }
    return {normaliseDegrees(ex * Mathf::Rad2Deg), normaliseDegrees(ey * Mathf::Rad2Deg),
            normaliseDegrees(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    const Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f)
        return identity();
    Vector3 r = Vector3::Cross(up, f);
    // An `up` parallel to `forward` leaves no right axis, so the shortest turn from +z is used and
    // the roll is whatever that gives.
    if (r.sqrMagnitude() < 1e-12f)
        return FromToRotation(Vector3::forward(), f);
    r = r.normalized();
    const Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by s, four times one component of the result, and is chosen so that this
    // component is not near zero. A half turn about y has trace -1 and takes the m11 branch with s
    // = 4, y = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

// Shortest turn between two directions, whose lengths don't matter. A zero vector makes both d and
// the cross product zero, which ends as the identity.
Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    const Vector3 a = from.normalized();
    const Vector3 b = to.normalized();
    const float d = Vector3::Dot(a, b);
    if (d > 0.999999f)
        return identity();
    // Opposite directions have no cross product to turn about; any perpendicular axis serves, and
    // up replaces right when `a` lies along x.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f)
            axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    const Vector3 c = Vector3::Cross(a, b);
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // b and -b are the same rotation; flipping the sign takes the shorter way round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Near-equal rotations make sin(theta) almost zero, so blend linearly instead of dividing by
    // it.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .normalized();
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0.0f)
        b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

// The absolute value treats q and -q as one rotation, so the result is within 0..180. Differences
// below about 0.16 degrees count as 0.
float Quaternion::Angle(Quaternion a, Quaternion b) {
    const float d = std::fmin(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    if (angle == 0.0f)
        return to;
    // With 90 degrees to go and a step of 30, t is 1/3; the cap at 1 prevents overshoot. A
    // negative step turns away from `to`.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

}  // namespace korvel
