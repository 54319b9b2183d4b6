/*
 * Checks `ease()` against a table of reference values and against rules that tie the curves to one
 * another. The table pins progress 0.25 and 0.5, so a wrong formula shows up as a wrong number.
 * The symmetry test covers further points without more reference data, and the last test looks
 * past both ends of the range.
 */
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "engine/tween/easing.h"

namespace korvel {
namespace {

struct Known {
    Ease curve;
    // Expected results at progress 0.25 and 0.5. They may leave 0..1: InBack is negative at both
    // points and OutBack reaches 1.0876975 halfway.
    float at25;
    float at50;
};

// Reference values of the standard curves (Penner's equations, back overshoot 1.70158).
constexpr Known kKnown[] = {
    {Ease::Linear, 0.25f, 0.5f},
    {Ease::InQuad, 0.0625f, 0.25f},
    {Ease::OutQuad, 0.4375f, 0.75f},
    {Ease::InOutQuad, 0.125f, 0.5f},
    {Ease::InCubic, 0.015625f, 0.125f},
    {Ease::OutCubic, 0.578125f, 0.875f},
    {Ease::InOutCubic, 0.0625f, 0.5f},
    {Ease::InQuart, 0.00390625f, 0.0625f},
    {Ease::OutQuart, 0.68359375f, 0.9375f},
    {Ease::InOutQuart, 0.03125f, 0.5f},
    {Ease::InQuint, 0.0009765625f, 0.03125f},
    {Ease::OutQuint, 0.7626953f, 0.96875f},
    {Ease::InOutQuint, 0.015625f, 0.5f},
    {Ease::InSine, 0.0761205f, 0.2928932f},
    {Ease::OutSine, 0.3826834f, 0.7071068f},
    {Ease::InOutSine, 0.1464466f, 0.5f},
    {Ease::InExpo, 0.0055243f, 0.03125f},
    {Ease::OutExpo, 0.8232233f, 0.96875f},
    {Ease::InOutExpo, 0.015625f, 0.5f},
    {Ease::InCirc, 0.0317542f, 0.1339746f},
    {Ease::OutCirc, 0.6614378f, 0.8660254f},
    {Ease::InOutCirc, 0.0669873f, 0.5f},
    {Ease::InBack, -0.0641366f, -0.0876975f},
    {Ease::OutBack, 0.8174097f, 1.0876975f},
    {Ease::InOutBack, -0.0996818f, 0.5f},
    {Ease::InElastic, -0.0055243f, -0.015625f},
    {Ease::OutElastic, 0.9116117f, 1.015625f},
    {Ease::InOutElastic, 0.0119694f, 0.5f},
    {Ease::InBounce, 0.0273438f, 0.234375f},
    {Ease::OutBounce, 0.4726562f, 0.765625f},
    {Ease::InOutBounce, 0.1171875f, 0.5f},
};

TEST(Easing, MatchesKnownValuesAndPinsTheEnds) {
    for (const Known& k : kKnown) {
        SCOPED_TRACE(static_cast<int>(k.curve));
        // The ends are compared exactly, not within a tolerance. The plain exponential formula
        // gives 2^-10, about 0.00098, at progress 0, so a curve has to return the end values
        // themselves.
        EXPECT_EQ(ease(k.curve, 0.0f), 0.0f);
        EXPECT_EQ(ease(k.curve, 1.0f), 1.0f);
        EXPECT_NEAR(ease(k.curve, 0.25f), k.at25, 2e-6f);
        EXPECT_NEAR(ease(k.curve, 0.5f), k.at50, 2e-6f);
    }
}

TEST(Easing, OutMirrorsInAndInOutIsPointSymmetric) {
    // {in, out, inOut} of every family.
    constexpr std::array<std::tuple<Ease, Ease, Ease>, 10> families{{
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
        {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},
        {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},
        {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    }};
    for (const auto& [in, out, inOut] : families) {
        SCOPED_TRACE(static_cast<int>(in));
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            // For example, OutQuad at 0.25 is 0.4375, which is 1 minus InQuad at 0.75 (0.5625).
            EXPECT_NEAR(ease(out, t), 1.0f - ease(in, 1.0f - t), 1e-5f) << t;
            // InOutQuad gives 0.125 at 0.25, so it must give 0.875 at 0.75.
            EXPECT_NEAR(ease(inOut, 1.0f - t), 1.0f - ease(inOut, t), 1e-5f) << t;
        }
    }
}

TEST(Easing, ClampsProgressOutsideTheUnitRange) {
    // Progress is what gets clamped, not the result, since OutBack has to stay free to overshoot 1
    // within the range.
    EXPECT_EQ(ease(Ease::OutBack, -0.5f), 0.0f);
    EXPECT_EQ(ease(Ease::InElastic, 1.5f), 1.0f);
}

}  // namespace
}  // namespace korvel
