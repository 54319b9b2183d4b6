#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel {

// One background thread running posted jobs in posting order. Destruction waits until every
// job posted before it has run, so that no posted work is silently lost.
class WorkerThread {
  public:
    using Job = std::function<void()>;

    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Thread-safe.
    void post(Job job);

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvel
