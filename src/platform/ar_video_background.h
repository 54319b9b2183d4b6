#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// The AR platform's video background: the behaviour on the AR camera that shows the camera
// picture behind the scene. Scenes without AR switch it off.
class ArVideoBackground : public Behaviour {};

}  // namespace korvel
