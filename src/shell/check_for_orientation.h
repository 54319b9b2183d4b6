#pragma once

#include "engine/core/event.h"
#include "engine/core/screen.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// Polls the screen size twice a second and tells its listeners when it changed: how the app
// learns that the phone was turned or that the drawable area changed.
class CheckForOrientation : public Behaviour {
  public:
    static inline Event<Vector2> OnResolutionChange;
    // Listeners may subscribe; the watcher itself never raises it.
    static inline Event<DeviceOrientation> OnOrientationChange;
    static inline float CheckDelay = 0.5f;
    static inline Vector2 resolution;
    // True while a watcher lives (and from program start); a destroyed watcher clears it once no
    // other watcher is left, and every starting watcher sets it again.
    static inline bool isAlive = true;

    void start() override;
    void onDestroy() override;

    Routine CheckForChange();

  private:
    static inline int liveWatchers_ = 0;
    bool counted_ = false;
};

}  // namespace korvel
