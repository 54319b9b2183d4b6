#pragma once

namespace korvel {

// A move is STARTED when created and ENDED once every finger is lifted; MOVING is never set.
enum class MoveStatus { STARTED = 0, MOVING = 1, ENDED = 2 };

}  // namespace korvel
