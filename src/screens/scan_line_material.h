#pragma once

#include <memory>

#include "engine/render/material.h"

namespace korvel {

// The look of the scan line: a thin bright core with a soft glow on both sides, fading to
// nothing at the quad's edges, drawn unlit and blended over the camera picture.
std::shared_ptr<Material> scanLineMaterial();

}  // namespace korvel
