/*
 * Turns linear progress into eased progress for one of the named curves. The input is first
 * clamped to 0..1 and the two ends are returned unchanged, so the formulas only have to be right
 * strictly between them. Polynomial curves share the power helpers, and bounce curves are built
 * from one bounce function by mirroring and halving. No state is kept, so calls may come in any
 * order.
 */
#include "engine/tween/easing.h"

#include <cmath>

#include "engine/math/mathf.h"

namespace korvel {

namespace {

constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
// Angular step for a sine whose argument is scaled by 10t: one oscillation takes 3 of those units,
// or 0.3 of the progress.
constexpr float kElastic = 2.0f * Mathf::PI / 3.0f;
constexpr float kElasticInOut = 2.0f * Mathf::PI / 4.5f;

// Plain repeated multiplication; negative bases keep their sign for odd n, which OutBack relies on
// when it cubes t - 1.
float power(float t, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i)
        r *= t;
    return r;
}

float inPower(float t, int n) {
    return power(t, n);
}
float outPower(float t, int n) {
    return 1.0f - power(1.0f - t, n);
}
// The factor 2^(n-1) makes the first half end at 0.5, where the second half begins. For n = 3, t =
// 0.25 gives 4 * 0.015625 = 0.0625 and t = 0.75 gives 0.9375, its mirror image.
float inOutPower(float t, int n) {
    return t < 0.5f ? power(2.0f, n - 1) * power(t, n) : 1.0f - power(-2.0f * t + 2.0f, n) / 2.0f;
}

// Four parabolas that meet at height 1. Since n equals d squared, the first reaches 1 at t = 1/d;
// each later one is shifted to its own centre and lifted, e.g. the second spans 0.5/d either side
// of 1.5/d and so ends at 0.25 + 0.75 = 1. Changing one constant alone opens a jump.
float outBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d)
        return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float ease(Ease curve, float t) {
    t = Mathf::Clamp01(t);
    // The exponential and elastic curves only approach their ends; pin them exactly.
    if (t == 0.0f || t == 1.0f)
        return t;
    switch (curve) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return inPower(t, 2);
        case Ease::OutQuad:
            return outPower(t, 2);
        case Ease::InOutQuad:
            return inOutPower(t, 2);
        case Ease::InCubic:
            return inPower(t, 3);
        case Ease::OutCubic:
            return outPower(t, 3);
        case Ease::InOutCubic:
            return inOutPower(t, 3);
        case Ease::InQuart:
            return inPower(t, 4);
        case Ease::OutQuart:
            return outPower(t, 4);
        case Ease::InOutQuart:
            return inOutPower(t, 4);
        case Ease::InQuint:
            return inPower(t, 5);
        case Ease::OutQuint:
            return outPower(t, 5);
        case Ease::InOutQuint:
            return inOutPower(t, 5);
        case Ease::InSine:
            return 1.0f - std::cos(t * Mathf::PI / 2.0f);
        case Ease::OutSine:
            return std::sin(t * Mathf::PI / 2.0f);
        case Ease::InOutSine:
            return -(std::cos(Mathf::PI * t) - 1.0f) / 2.0f;
        case Ease::InExpo:
            return std::exp2(10.0f * t - 10.0f);
        case Ease::OutExpo:
            return 1.0f - std::exp2(-10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::exp2(-20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (std::sqrt(1.0f - power(-2.0f * t + 2.0f, 2)) + 1.0f) / 2.0f;
        case Ease::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack:
            return 1.0f + (kBack + 1.0f) * power(t - 1.0f, 3) + kBack * power(t - 1.0f, 2);
        case Ease::InOutBack:
            return t < 0.5f
                       ? (power(2.0f * t, 2) * ((kBackInOut + 1.0f) * 2.0f * t - kBackInOut)) / 2.0f
                       : (power(2.0f * t - 2.0f, 2) *
                              ((kBackInOut + 1.0f) * (2.0f * t - 2.0f) + kBackInOut) +
                          2.0f) /
                             2.0f;
        case Ease::InElastic:
            return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kElastic);
        case Ease::OutElastic:
            return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kElastic) + 1.0f;
        // The offset 11.125 puts the sine at -1 when t = 0.5, so both branches give 0.5 there.
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::exp2(20.0f * t - 10.0f) *
                                std::sin((20.0f * t - 11.125f) * kElasticInOut)) /
                                  2.0f
                            : (std::exp2(-20.0f * t + 10.0f) *
                               std::sin((20.0f * t - 11.125f) * kElasticInOut)) /
                                      2.0f +
                                  1.0f;
        case Ease::InBounce:
            return 1.0f - outBounce(1.0f - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + outBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only for a value that matches no enumerator; it then behaves as Linear.
    return t;
}

}  // namespace korvel
