#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace korvel {

// A worker that can do its own work on the thread waiting for the queue (reading the answers
// of its transfers, say), so that what it then posts needs no other thread to wake the waiter.
class QueueWaiter {
  public:
    virtual ~QueueWaiter() = default;
    // Waits for its own work at most until `deadline` and does it; false when it cannot wait on
    // the caller now, and the queue then waits as usual.
    virtual bool waitOnCaller(std::chrono::steady_clock::time_point deadline) = 0;
    // Called by every post, with the queue locked: a waitOnCaller under way must return.
    virtual void wakeCaller() = 0;
};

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
            if (waiter_)
                waiter_->wakeCaller();
        }
        posted_.notify_all();
    }

    // The worker whose work the waiting thread does while it waits (null: none). Set and unset
    // on the thread that waits, never while it waits.
    void setWaiter(QueueWaiter* waiter) {
        std::lock_guard lock(mutex_);
        waiter_ = waiter;
    }
    QueueWaiter* waiter() const {
        std::lock_guard lock(mutex_);
        return waiter_;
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
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (waiter_ && tasks_.empty() && std::chrono::steady_clock::now() < deadline) {
            QueueWaiter* waiter = waiter_;
            lock.unlock();
            const bool waited = waiter->waitOnCaller(deadline);
            lock.lock();
            if (!waited)
                break;
        }
        return posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable posted_;
    std::vector<Task> tasks_;
    QueueWaiter* waiter_ = nullptr;
};

}  // namespace korvel
