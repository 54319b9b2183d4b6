#pragma once

#include <optional>

namespace korvel {

// Turns per-frame sightings into found/lost changes: found after `foundAfter` frames in a row
// with the target, lost after `lostAfter` frames in a row without it, so that one bad frame
// does not make the state flicker.
class TrackingHysteresis {
  public:
    TrackingHysteresis(int foundAfter, int lostAfter)
        : foundAfter_(foundAfter < 1 ? 1 : foundAfter), lostAfter_(lostAfter < 1 ? 1 : lostAfter) {}

    // True on the frame the target becomes found, false on the frame it becomes lost.
    std::optional<bool> update(bool seen);
    bool found() const { return found_; }
    // Back to not found, without a change to report.
    void reset() {
        found_ = false;
        streak_ = 0;
    }

  private:
    int foundAfter_;
    int lostAfter_;
    bool found_ = false;
    int streak_ = 0;  // frames in a row disagreeing with the current state
};

}  // namespace korvel
