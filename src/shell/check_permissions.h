#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// The permission screen's gate: at a first launch it records "PermissionsDone" = 1 and lets the
// screen explain itself; at every later launch it goes on to "Splash" at once.
class CheckPermissions : public Behaviour {
  public:
    void awake() override;
};

}  // namespace korvel
