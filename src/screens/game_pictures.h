#pragma once

#include <memory>

#include "engine/render/texture2d.h"

namespace korvel {

// The scratch card's pictures, drawn in code.
// Bursts of coloured sparks on transparency, shown over a won card.
std::shared_ptr<Texture2D> fireworksPicture();
// A gold star on a ribbon: the win display.
std::shared_ptr<Texture2D> bravoPicture();
// A grey disc crossed out: the loss display.
std::shared_ptr<Texture2D> perduPicture();
// A ring with a dot, the hint that shows where to rub.
std::shared_ptr<Texture2D> cursorPicture();
// The loader's picture: a coloured ring that builds up pixel by pixel.
std::shared_ptr<Texture2D> loaderPicture();

}  // namespace korvel
