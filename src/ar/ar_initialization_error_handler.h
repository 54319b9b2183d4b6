#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// On the AR camera: when the AR platform cannot start (no camera, no target database), says
// so once, in the log and on the screen, instead of leaving a black view.
class ArInitializationErrorHandler : public Behaviour {
  public:
    void update() override;
    bool shown() const { return shown_; }

  private:
    bool shown_ = false;
};

}  // namespace korvel
