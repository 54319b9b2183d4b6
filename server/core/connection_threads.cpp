#include "core/connection_threads.h"

#include <thread>

namespace korvel::server {

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ < maxThreads_; });
    ++running_;
    lock.unlock();
    std::thread([this, task = std::move(task)] {
        task();
        std::lock_guard done(mutex_);
        --running_;
        // Notified under the lock: shutdown() may destroy this queue as soon as it sees zero.
        changed_.notify_all();
    }).detach();
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace korvel::server
