#pragma once

#include "engine/scene/object.h"
#include "engine/tween/tween_handle.h"
#include "engine/ui/graphic.h"

namespace korvel {

// One property animation of a UI graphic: a fade, a turn about one axis or a uniform scale.
struct TweenAnim {
    enum class AnimType { FADE = 0, ROTATEX = 1, ROTATEY = 2, ROTATEZ = 3, SCALE = 4 };

    Ref<Graphic> graphicElmt;
    AnimType animType = AnimType::FADE;
    // The resting value: alpha, uniform scale, or the resting angle in degrees.
    float originalAnimParam = 0.0f;
    // The target value: alpha, uniform scale, or degrees to turn.
    float animParam = 0.0f;
    float animDuration = 0.5f;
    // -1 loops endlessly.
    int animLoop = 1;
    TweenHandle tweener;

    // Captures the resting alpha or scale from the graphic.
    void Init();
    void Animate(bool playReverse);
    // Stops the animation and puts the graphic back at rest.
    void Reset();
    void StopAnimate();
};

}  // namespace korvel
