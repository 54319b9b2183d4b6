#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/main_thread_queue.h"

namespace korvel::testing {

// Drains `queue` as a frame loop would until `done` holds; real transfers need real time, so
// it naps briefly between drains. Gives up after `timeout`.
inline bool drainUntil(MainThreadQueue& queue, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        queue.drain();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace korvel::testing
