#pragma once

namespace korvel {

// The state of a menu that opens and closes with an animation: the pop-up 3D menu's and the
// burger menu's.
enum class MenuBurgerStatus { OPENING = 0, OPENED = 1, CLOSING = 2, CLOSED = 3 };

}  // namespace korvel
