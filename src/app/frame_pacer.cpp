/*
 * Keeps one deadline that moves on by a fixed period a frame, so small delays do not add up.
 */
#include "app/frame_pacer.h"

#include <thread>

namespace korvel {

FramePacer::FramePacer(int framesPerSecond) : framesPerSecond_(framesPerSecond) {
    if (framesPerSecond_ > 0)
        period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / framesPerSecond_));
}

void FramePacer::wait(const std::function<void(Clock::time_point)>& until) {
    if (framesPerSecond_ <= 0)
        return;
    const Clock::time_point now = Clock::now();
    // At 50 frames a second, a loop 5 ms late keeps its deadlines; one 25 ms late starts afresh
    // from now.
    if (next_ == Clock::time_point{} || now > next_ + period_) {
        next_ = now + period_;
        return;
    }
    if (until)
        until(next_);
    else
        std::this_thread::sleep_until(next_);
    next_ += period_;
}

}  // namespace korvel
