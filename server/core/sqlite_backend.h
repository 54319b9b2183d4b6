#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/log_checkpointer.h"
#include "core/sqlite_connection.h"
#include "core/storage_backend.h"

namespace korvel::server {

// The embedded store: one SQLite file in WAL mode. Writes go through one connection: those of
// concurrent requests share one transaction and one sync, each inside its own savepoint, so a
// write that fails leaves no trace and the others of its batch stay. A batch's sync runs off the
// connection, while the next batch commits. Reads run on read-only connections of their own,
// which WAL lets read while the writer writes.
class SqliteBackend : public StorageBackend {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    SqliteBackend(const std::filesystem::path& file, Mode mode);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    void write(const std::function<void(SqlSession&)>& apply) override;
    void read(const std::function<void(SqlSession&)>& apply) override;
    bool hasColumn(std::string_view table, std::string_view column) override;

  private:
    struct PendingWrite;

    void migrate();
    void commitBatch(const std::vector<PendingWrite*>& batch);
    // Brings the committed batches to disk; false when that failed.
    bool syncLog();
    void openLogForSync();
    std::unique_ptr<SqliteConnection> takeReader();
    void returnReader(std::unique_ptr<SqliteConnection> reader);

    std::filesystem::path file_;
    std::unique_ptr<SqliteConnection> writer_;  // none when read-only
    int logFd_ = -1;                            // the write-ahead log, synced after each batch
    std::unique_ptr<LogCheckpointer> checkpointer_;
    std::mutex writerMutex_;

    std::mutex queueMutex_;
    std::vector<PendingWrite*> queue_;
    std::vector<PendingWrite*> unsynced_;
    bool committing_ = false;
    bool syncing_ = false;

    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;  // idle
};

}  // namespace korvel::server
