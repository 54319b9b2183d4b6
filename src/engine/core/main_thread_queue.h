#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace korvel {

// Completions posted by worker threads, run on the main thread when the world drains the queue
// at its fixed point of each frame. Posting order is running order.
class MainThreadQueue {
  public:
    using Task = std::function<void()>;

    // Thread-safe.
    void post(Task task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }

    // Runs what was posted before the call; posts made while draining wait for the next drain.
    // Returns how many tasks ran.
    std::size_t drain() {
        std::vector<Task> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
        }
        for (auto& task : batch)
            task();
        return batch.size();
    }

    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Blocks until something is pending or `timeout` passed; true when something is. For hosts
    // and tests that have nothing to do until a worker reports.
    bool waitForPending(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable posted_;
    std::vector<Task> tasks_;
};

}  // namespace korvel
