#pragma once

namespace korvel {

// Easing curves of the tweens. Each maps a linear progress t in [0, 1] to an eased progress with
// ease(0) = 0 and ease(1) = 1; Back and Elastic leave [0, 1] in between.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// Pure function of the curve and the progress; t outside [0, 1] is clamped.
float ease(Ease curve, float t);

}  // namespace korvel
