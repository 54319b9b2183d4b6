#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace korvel {

class MainThreadQueue;

// Carries a decoder thread's news to the main thread: the one answer to a prepare, then wake-ups
// for a player that waits for a picture, so that a host idling on the main-thread queue runs
// the next frame as soon as there is something to show.
class DecoderSignal {
  public:
    DecoderSignal(MainThreadQueue& queue, std::function<void()> onOpened)
        : queue_(queue), onOpened_(std::move(onOpened)) {}

    // Decoder thread.
    void progressed();
    // Main thread: the next progress posts a wake-up.
    void wantWake() { wakeWanted_ = true; }

  private:
    MainThreadQueue& queue_;
    std::mutex mutex_;
    std::function<void()> onOpened_;
    std::atomic<bool> wakeWanted_{false};
};

}  // namespace korvel
