#pragma once

#include <memory>
#include <string>

#include "engine/math/color.h"
#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"

namespace korvel {

// The ground of the shell's screens, night blue.
inline constexpr Color kShellGround{0.06f, 0.08f, 0.15f, 1.0f};

// A plain full-screen ground under the screen's controls, that stops presses.
Node& shellBackground(Node& canvas, std::string name);
// A picture drawn in code, kept in its proportions, that lets presses through.
Image& picture(Node& parent, std::string name, std::shared_ptr<Texture2D> texture);

}  // namespace korvel
