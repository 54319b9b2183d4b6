#pragma once

#include "engine/core/screen.h"

namespace korvel {

// The content event that tells the screen's shape at this moment: 20 when it is wider than
// high, 21 otherwise.
inline int orientationCode(const Screen& screen) {
    return screen.width() > screen.height() ? 20 : 21;
}

}  // namespace korvel
