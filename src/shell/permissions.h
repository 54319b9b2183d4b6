#pragma once

#include "engine/scene/behaviour.h"

namespace korvel::shell {

// The permission screen's continue button. In its own namespace: korvel::Permissions is the
// platform's runtime-permissions service.
class Permissions : public Behaviour {
  public:
    void LoadScene();
};

}  // namespace korvel::shell
