#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace korvel::server {

// Copies a WAL database's write-ahead log back into the database on a thread and connection of
// its own, when asked, so that no writer waits for it. Passive: it never blocks a writer, and what
// it cannot copy yet is copied at the next request.
class LogCheckpointer {
  public:
    explicit LogCheckpointer(const std::filesystem::path& file);
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Thread-safe; returns at once.
    void request();

  private:
    void run();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvel::server
