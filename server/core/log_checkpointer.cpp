/*
 * A worker thread sleeps on a condition variable until request() or the destructor sets a flag
 * under the mutex, then runs one checkpoint per wake-up. Requests made before the worker takes the
 * flag merge into one.
 */
#include "core/log_checkpointer.h"

#include <sqlite3.h>

#include <string>

#include "core/storage_error.h"

namespace korvel::server {

LogCheckpointer::LogCheckpointer(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message is copied first
        // because its text belongs to that handle.
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StorageError("cannot open database " + file.string() + ": " + message);
    }
    // The log is synced before it is copied and the database after.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { run(); });
}

LogCheckpointer::~LogCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    sqlite3_close(db_);
}

void LogCheckpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    changed_.notify_all();
}

void LogCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_)
            return;
        // Cleared before the copy starts, so a request arriving during it causes another pass. The
        // mutex is released meanwhile to keep request() from waiting.
        requested_ = false;
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

}  // namespace korvel::server
