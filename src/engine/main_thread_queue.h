#pragma once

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
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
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

  private:
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace korvel
