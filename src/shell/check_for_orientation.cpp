#include "shell/check_for_orientation.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace korvel {

void CheckForOrientation::start() {
    ++liveWatchers_;
    counted_ = true;
    isAlive = true;
    startRoutine(CheckForChange());
}

void CheckForOrientation::onDestroy() {
    if (!counted_)
        return;
    counted_ = false;
    isAlive = --liveWatchers_ > 0;
}

Routine CheckForOrientation::CheckForChange() {
    co_await seconds(CheckDelay);
    const Screen& screen = world().screen();
    resolution = Vector2(static_cast<float>(screen.width()), static_cast<float>(screen.height()));
    // isAlive stays set while this watcher lives, so another watcher's end leaves the loop running;
    // the routine itself ends with its own watcher.
    while (isAlive) {
        const Vector2 current(static_cast<float>(screen.width()),
                              static_cast<float>(screen.height()));
        if (current.x != resolution.x || current.y != resolution.y) {
            log::info("Detect resolution change");
            resolution = current;
            OnResolutionChange.raise(resolution);
        }
        co_await seconds(CheckDelay);
    }
}

}  // namespace korvel
