/*
 * Moves a value smoothly towards a target, one time step per call, with the caller keeping the
 * velocity.
 */
#include "engine/math/mathf.h"

namespace korvel::Mathf {

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float deltaTime, float maxSpeed) {
    // Keeps the division below away from zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // A polynomial approximation of e^-x, the decay over this step.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // The target is pulled in to match the clamped change, which limits speed; originalTarget
    // stays for the overshoot test.
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        currentVelocity = deltaTime > 0.0f ? (output - originalTarget) / deltaTime : 0.0f;
    }
    return output;
}

}  // namespace korvel::Mathf
