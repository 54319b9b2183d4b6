#pragma once

#include "engine/core/event.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// The fullscreen picture viewer of the AR screen. It tells the AR controller when it closes, so
// that the augmentation and the controls come back.
class ImageFullscreenPlayer : public Behaviour {
  public:
    static inline Event<> hideImageFullscreenRequestEvt;
};

}  // namespace korvel
