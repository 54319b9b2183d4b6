#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

enum class AspectMode {
    None,
    // The height follows the width.
    WidthControlsHeight,
    // The width follows the height.
    HeightControlsWidth,
    // As large as fits inside the parent, centred.
    FitInParent,
    // As small as covers the parent, centred.
    EnvelopeParent,
};

// Keeps its node's rectangle at `aspectRatio` (width over height): at once when `apply` is
// called, and after every frame's updates. A ratio that is not a positive finite number (a
// picture of height 0) leaves the rectangle as it is.
class AspectRatioFitter : public Cloneable<AspectRatioFitter, Behaviour> {
  public:
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1.0f;

    void apply();

    void onEnable() override { apply(); }
    void lateUpdate() override { apply(); }
};

}  // namespace korvel
