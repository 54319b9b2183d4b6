#pragma once

#include "engine/math/color.h"
#include "engine/scene/component.h"

namespace korvel {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

// A light the lit shaders use; directional lights shine along the node's forward axis.
class Light : public Cloneable<Light> {
  public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
    // Reach of point and spot lights, in world units.
    float range = 10.0f;
    // Full cone angle of a spot light, in degrees.
    float spotAngle = 30.0f;
    LightShadows shadows = LightShadows::None;
};

}  // namespace korvel
