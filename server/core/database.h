#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log_checkpointer.h"
#include "core/records.h"
#include "core/report_data.h"
#include "core/storage_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvel::server {

// The server's SQLite store (WAL mode) of statistics documents, game plays, registrations and
// screenshots. One connection, serialised by a mutex; every statement binds its values, and the
// writes' statements are prepared once. A write returns once it is committed and synced to disk.
// Writes of concurrent requests share one transaction and one sync, each inside its own
// savepoint: a write that fails raises StorageError and leaves no trace, the others of its batch
// and everything stored before stay. A batch's sync runs off the connection, while the next
// batch commits.
class Database {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit Database(const std::filesystem::path& file, Mode mode = Mode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Stores the document unless one with the same SHA-256 is there; true when it was new.
    bool storeStatsDocument(const StatsDocument& document);

    void recordPlay(const PlayRecord& play);

    // Prizes handed out so far for a game layer, by prize id.
    std::map<std::string, std::int64_t> prizesAwarded(std::string_view layerId);

    // Uses the play's one-time token for a registration (checked against the marker).
    RegistrationResult registerParticipant(std::string_view tokenHash,
                                           const RegistrationRecord& registration);

    std::int64_t storeScreenshot(const ScreenshotRecord& screenshot);

    ReportData readReport();

  private:
    struct PendingWrite;

    void execute(const char* sql);
    bool hasColumn(const char* table, const char* column);
    // Runs apply inside the next committed batch; rethrows what apply or the commit raised.
    void write(const std::function<void()>& apply);
    void commitBatch(const std::vector<PendingWrite*>& batch);
    // Brings the committed batches to disk; false when that failed.
    bool syncLog();
    void openLogForSync();
    // The connection's kept statement for sql (a literal), prepared on first use.
    sqlite3_stmt* prepared(const char* sql);

    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    sqlite3* db_ = nullptr;
    int logFd_ = -1;  // the write-ahead log, synced after each batch
    std::unique_ptr<LogCheckpointer> checkpointer_;
    std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalize>> statements_;
    std::mutex mutex_;  // the connection

    std::mutex queueMutex_;
    std::vector<PendingWrite*> queue_;
    std::vector<PendingWrite*> unsynced_;
    bool committing_ = false;
    bool syncing_ = false;
};

}  // namespace korvel::server
