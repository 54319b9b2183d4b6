#pragma once

#include <cstdint>

#include "platform/ar_platform.h"

namespace korvel {

// A richly textured RGB888 picture drawn from a seed: shapes, strokes and lettering over a
// colour gradient. Used as poster or background by the synthetic camera; every seed gives a
// different picture and the same seed the same one.
CameraImage proceduralTexture(int width, int height, std::uint64_t seed);

}  // namespace korvel
