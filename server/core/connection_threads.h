#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace korvel::server {

// httplib's task queue with one thread per accepted connection, up to a cap: a client that
// waits (or is made to wait) holds its own thread and never the one of another client. At the
// cap, accepting pauses until a connection ends; further clients wait in the listen backlog.
class ConnectionThreads : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> task) override;
    // Waits for every connection thread to end.
    void shutdown() override;

  private:
    std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t running_ = 0;
};

}  // namespace korvel::server
