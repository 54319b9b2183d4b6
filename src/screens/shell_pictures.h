#pragma once

#include <memory>

#include "engine/render/texture2d.h"

namespace korvel {

// The shell screens' pictures, drawn in code.
// The splash: a poster with a target frame on a dark night-blue ground, and the app's mark.
std::shared_ptr<Texture2D> splashPicture();
// A crossed-out signal arc: the no-network panel's sign.
std::shared_ptr<Texture2D> noNetworkPicture();
// An envelope and a telephone receiver, the contact icons of the information page.
std::shared_ptr<Texture2D> mailIcon();
std::shared_ptr<Texture2D> phoneIcon();
// The tutorial's pages: a phone aiming at a poster (1), a tap on a content (2), the content kept
// on the screen (3).
std::shared_ptr<Texture2D> tutorialPicture(int page);

}  // namespace korvel
