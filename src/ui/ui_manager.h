#pragma once

#include "engine/core/event.h"

namespace korvel {

// The UI manager of the AR screens. Its class-wide quit request is what the statistics
// recorder answers with the final upload before the application closes.
class UIManager {
  public:
    using EmptyAction = Event<>;

    static inline EmptyAction quitRequestEvt;
};

}  // namespace korvel
