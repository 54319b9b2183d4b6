/*
 * Defines a per-frame update that takes two times and does nothing.
 */
#include "engine/tween_manager.h"

namespace korvel {

void TweenManager::update(float, float) {}

}  // namespace korvel
