#include "core/sqlite_backend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <exception>
#include <utility>

#include "core/schema_migrations.h"
#include "core/storage_error.h"

namespace korvel::server {
namespace {

// SQLite's own threshold for copying the log back.
constexpr int kCheckpointPages = 1000;

const char* const kTables[] = {
    R"sql(CREATE TABLE IF NOT EXISTS stats_documents(
    id INTEGER PRIMARY KEY,
    sha256 TEXT NOT NULL UNIQUE,
    received_at TEXT NOT NULL,
    application_name TEXT NOT NULL,
    application_id TEXT NOT NULL,
    marker_id TEXT NOT NULL,
    closed_status TEXT NOT NULL,
    duration_seconds INTEGER,
    document TEXT NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS stats_contents(
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES stats_documents(id),
    marker_id TEXT NOT NULL,
    content_id TEXT NOT NULL,
    is_played INTEGER NOT NULL,
    is_paused INTEGER NOT NULL,
    is_fullscreen INTEGER NOT NULL,
    is_muted INTEGER NOT NULL,
    seconds INTEGER NOT NULL,
    duration_invalid INTEGER NOT NULL DEFAULT 0))sql",
    R"sql(CREATE TABLE IF NOT EXISTS plays(
    id INTEGER PRIMARY KEY,
    token_hash TEXT UNIQUE,
    created_at TEXT NOT NULL,
    marker_uid TEXT NOT NULL,
    app_name TEXT NOT NULL,
    device_id TEXT NOT NULL,
    layer_id TEXT NOT NULL,
    outcome TEXT NOT NULL,
    prize_id TEXT NOT NULL,
    draw_entry INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0))sql",
    "CREATE INDEX IF NOT EXISTS plays_by_outcome ON plays(layer_id, outcome, prize_id)",
    R"sql(CREATE TABLE IF NOT EXISTS registrations(
    id INTEGER PRIMARY KEY,
    play_id INTEGER NOT NULL UNIQUE REFERENCES plays(id),
    created_at TEXT NOT NULL,
    marker_uid TEXT NOT NULL,
    app_name TEXT NOT NULL,
    device_id TEXT NOT NULL,
    email TEXT NOT NULL,
    nom TEXT NOT NULL,
    prenom TEXT NOT NULL,
    societe TEXT NOT NULL,
    telephone TEXT NOT NULL,
    datenaissance TEXT NOT NULL,
    ok_optin TEXT NOT NULL,
    extra_name TEXT NOT NULL,
    extra_value TEXT NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS screenshots(
    id INTEGER PRIMARY KEY,
    created_at TEXT NOT NULL,
    udid TEXT NOT NULL,
    interface TEXT NOT NULL,
    frame_count INTEGER NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    png BLOB NOT NULL))sql",
};

bool sqliteHasColumn(SqlSession& session, std::string_view table, std::string_view column) {
    return session
               .run("SELECT COUNT(*) FROM pragma_table_info($1) WHERE name = $2", {table, column})
               .integer(0, 0) > 0;
}

// The tables as the first servers made them; databases of those servers, which kept no schema
// version, already hold them, perhaps without the content's duration flag.
void createTables(SqlSession& session) {
    for (const char* table : kTables)
        session.run(table);
    if (!sqliteHasColumn(session, "stats_contents", "duration_invalid")) {
        session.run(
            "ALTER TABLE stats_contents ADD COLUMN duration_invalid INTEGER NOT NULL DEFAULT 0");
    }
}

}  // namespace

SqliteBackend::SqliteBackend(const std::filesystem::path& file, Mode mode) : file_(file) {
    try {
        if (mode == Mode::ReadWrite) {
            writer_ = std::make_unique<SqliteConnection>(file, SqliteConnection::Access::ReadWrite);
            writer_->exec("PRAGMA journal_mode=WAL");
            writer_->exec("PRAGMA foreign_keys=ON");
            migrate();
            openLogForSync();
            checkpointer_ = std::make_unique<LogCheckpointer>(file);
            // The log is copied back by the checkpointer's thread instead of inside a commit.
            sqlite3_wal_hook(
                writer_->handle(),
                [](void* checkpointer, sqlite3*, const char*, int pages) {
                    if (pages >= kCheckpointPages)
                        static_cast<LogCheckpointer*>(checkpointer)->request();
                    return SQLITE_OK;
                },
                checkpointer_.get());
        }
        // Opened at once, so that a missing or unreadable file is reported here.
        readers_.push_back(
            std::make_unique<SqliteConnection>(file, SqliteConnection::Access::ReadOnly));
    } catch (...) {
        if (logFd_ >= 0)
            ::close(logFd_);
        throw;
    }
}

SqliteBackend::~SqliteBackend() {
    readers_.clear();
    checkpointer_.reset();
    if (logFd_ >= 0)
        ::close(logFd_);
    writer_.reset();
}

void SqliteBackend::migrate() {
    // IMMEDIATE: a second server starting on the same file waits instead of migrating twice.
    writer_->exec("BEGIN IMMEDIATE");
    try {
        applySchemaSteps(*writer_, {createTables, addVisitColumns, addPrizeAwards});
        writer_->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(writer_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteBackend::openLogForSync() {
    // Every answered upload must survive a power loss: the client deletes its copy. SQLite
    // writes a commit to the write-ahead log without syncing it; the writer syncs the log itself
    // after letting go of the connection, so that the next batch commits while this one reaches
    // the disk. Where the log cannot be opened, SQLite syncs at each commit.
    const char* file = sqlite3_db_filename(writer_->handle(), "main");
    if (file != nullptr && *file != '\0')
        logFd_ = ::open((std::string(file) + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    writer_->exec(logFd_ >= 0 ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

struct SqliteBackend::PendingWrite {
    const std::function<void(SqlSession&)>& apply;
    std::exception_ptr failure;
    bool taken = false;      // in a batch being committed
    bool committed = false;  // committed, waiting for the log to reach the disk
    bool done = false;       // on disk, or failed
    // Each writer is woken alone, when its turn comes: with many writers waiting, waking them
    // all at each step would cost more than the steps.
    std::condition_variable turn;
};

void SqliteBackend::write(const std::function<void(SqlSession&)>& apply) {
    if (!writer_)
        throw StorageError("the database is open read-only");
    PendingWrite pending{apply, nullptr, false, false, false, {}};
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&pending);
    // Two stages, each run by one of the waiting writers at a time. The first writer to find no
    // batch being committed commits everything queued so far, its own write included. A writer
    // whose write is committed and finds no sync running syncs the log once for every batch
    // committed so far. While the log syncs, the next batch commits.
    while (!pending.done) {
        if (!pending.taken && !committing_) {
            committing_ = true;
            std::vector<PendingWrite*> batch;
            batch.swap(queue_);
            for (PendingWrite* taken : batch)
                taken->taken = true;
            lock.unlock();
            commitBatch(batch);
            lock.lock();
            committing_ = false;
            for (PendingWrite* committed : batch)
                committed->committed = true;
            unsynced_.insert(unsynced_.end(), batch.begin(), batch.end());
            if (!queue_.empty())
                queue_.front()->turn.notify_one();
        } else if (pending.committed && !syncing_) {
            syncing_ = true;
            std::vector<PendingWrite*> synced;
            synced.swap(unsynced_);
            lock.unlock();
            const bool onDisk = syncLog();
            lock.lock();
            syncing_ = false;
            for (PendingWrite* done : synced) {
                // Committed but perhaps not on disk: the writer hears of a failure, and a
                // client resends.
                if (!onDisk && !done->failure) {
                    done->failure = std::make_exception_ptr(
                        StorageError(std::string("cannot sync the database log")));
                }
                done->done = true;
                done->turn.notify_one();
            }
            if (!unsynced_.empty())
                unsynced_.front()->turn.notify_one();
        } else {
            pending.turn.wait(lock);
        }
    }
    if (pending.failure)
        std::rethrow_exception(pending.failure);
}

bool SqliteBackend::syncLog() {
    return logFd_ < 0 || ::fdatasync(logFd_) == 0;
}

void SqliteBackend::commitBatch(const std::vector<PendingWrite*>& batch) {
    std::lock_guard connection(writerMutex_);
    sqlite3* db = writer_->handle();
    try {
        writer_->exec("BEGIN IMMEDIATE");
        try {
            for (PendingWrite* pending : batch) {
                writer_->exec("SAVEPOINT request");
                try {
                    pending->apply(*writer_);
                    writer_->exec("RELEASE request");
                } catch (...) {
                    pending->failure = std::current_exception();
                    writer_->exec("ROLLBACK TO request");
                    writer_->exec("RELEASE request");
                }
            }
            writer_->exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // Nothing of the batch was committed.
        for (PendingWrite* pending : batch) {
            if (!pending->failure)
                pending->failure = std::current_exception();
        }
    }
}

std::unique_ptr<SqliteConnection> SqliteBackend::takeReader() {
    {
        std::lock_guard lock(readersMutex_);
        if (!readers_.empty()) {
            auto reader = std::move(readers_.back());
            readers_.pop_back();
            return reader;
        }
    }
    return std::make_unique<SqliteConnection>(file_, SqliteConnection::Access::ReadOnly);
}

void SqliteBackend::returnReader(std::unique_ptr<SqliteConnection> reader) {
    std::lock_guard lock(readersMutex_);
    readers_.push_back(std::move(reader));
}

void SqliteBackend::read(const std::function<void(SqlSession&)>& apply) {
    std::unique_ptr<SqliteConnection> reader = takeReader();
    // A read transaction gives one consistent snapshot while the server keeps writing.
    reader->exec("BEGIN");
    try {
        apply(*reader);
        reader->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(reader->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        returnReader(std::move(reader));
        throw;
    }
    returnReader(std::move(reader));
}

bool SqliteBackend::hasColumn(std::string_view table, std::string_view column) {
    bool found = false;
    read([&](SqlSession& session) { found = sqliteHasColumn(session, table, column); });
    return found;
}

}  // namespace korvel::server
