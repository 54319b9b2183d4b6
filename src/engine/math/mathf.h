/*
 * Scalar helpers for limiting, blending, wrapping and comparing floats. Clamp01() limits the blend
 * factors, and Repeat() does the wrapping for PingPong() and DeltaAngle(), on which LerpAngle()
 * rests. Angle differences are in degrees.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = std::numeric_limits<float>::epsilon();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

inline float Clamp(float value, float min, float max) {
    return std::min(std::max(value, min), max);
}
inline float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}
inline int Clamp(int value, int min, int max) {
    return std::min(std::max(value, min), max);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float InverseLerp(float a, float b, float value) {
    // Equal ends give 0 instead of dividing by zero.
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}
inline float Sign(float f) {
    // Zero counts as positive.
    return f >= 0.0f ? 1.0f : -1.0f;
}
inline float Repeat(float t, float length) {
    // floor() wraps negatives upwards: Repeat(-30, 360) is 330. The clamp catches rounding at the
    // ends.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    // PingPong(5, 3): Repeat gives 5 in a cycle of 6, then 3 - |5 - 3| is 1.
    return length - std::fabs(t - length);
}
// Shortest signed difference between two angles in degrees.
inline float DeltaAngle(float current, float target) {
    // From 350 to 10 this wraps -340 to 20; from 10 to 350 it gives 340, returned as -20.
    float delta = Repeat(target - current, 360.0f);
    return delta > 180.0f ? delta - 360.0f : delta;
}
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta)
        return target;
    return current + Sign(target - current) * maxDelta;
}

inline bool Approximately(float a, float b) {
    // The tolerance grows with the values; the fixed floor serves those near zero.
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

// Critically damped spring towards target; velocity is carried between calls.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float deltaTime, float maxSpeed = Infinity);

}  // namespace korvel::Mathf
