/*
 * Starts a gesture at its first finger, whose touch position becomes the start position.
 */
#include "interaction/move.h"

namespace korvel {

Move::Move(const Touch& touch) : firstTouch(touch), firstStartPosition(touch.position) {}

}  // namespace korvel
