#pragma once

#include <string>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

// The engine's text form of vectors and rotations in log lines: each component with one decimal,
// whatever the locale, "(0.0, 100.0)".
std::string toText(Vector2 v);
std::string toText(Vector3 v);
std::string toText(Quaternion q);

}  // namespace korvel
