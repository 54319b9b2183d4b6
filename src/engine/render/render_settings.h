#pragma once

#include "engine/math/color.h"

namespace korvel {

enum class FogMode { Linear, Exponential, ExponentialSquared };

// Scene-wide drawing settings of a world: fog and ambient light.
struct RenderSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.01f;
    float fogStartDistance = 0.0f;
    float fogEndDistance = 300.0f;
    Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
};

}  // namespace korvel
