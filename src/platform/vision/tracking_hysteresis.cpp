/*
 * Counts frames contradicting the state; an agreeing one restarts the count, so with foundAfter 3,
 * yes, yes, no, yes reports nothing.
 */
#include "platform/vision/tracking_hysteresis.h"

namespace korvel {

std::optional<bool> TrackingHysteresis::update(bool seen) {
    if (seen == found_) {
        streak_ = 0;
        return std::nullopt;
    }
    ++streak_;
    if (streak_ < (found_ ? lostAfter_ : foundAfter_))
        return std::nullopt;
    found_ = seen;
    streak_ = 0;
    return found_;
}

}  // namespace korvel
