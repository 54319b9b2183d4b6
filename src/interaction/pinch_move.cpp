/*
 * Builds a two-finger move on the one-finger base; fingers at x 100 and 200 give a start x of 50.
 */
#include "interaction/pinch_move.h"

namespace korvel {

PinchMove::PinchMove(const Touch& first, const Touch& second) : Move(first) {
    secondTouch = second;
    secondStartPosition = second.position;
}

Vector2 PinchMove::GetStartPosition() const {
    return firstStartPosition + (firstStartPosition - secondStartPosition) * 0.5f;
}

}  // namespace korvel
