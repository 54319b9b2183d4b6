#pragma once

#include <chrono>
#include <functional>

#include "engine/core/main_thread_queue.h"

namespace korvel::testing {

// Drains `queue` as a frame loop would until `done` holds. Between drains it waits for a worker
// to post, in short slices so that conditions no post announces (a transfer count, a progress
// value) are seen too. Gives up after `timeout`.
inline bool drainUntil(MainThreadQueue& queue, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        queue.drain();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        queue.waitForPending(std::chrono::milliseconds(2));
    }
}

}  // namespace korvel::testing
