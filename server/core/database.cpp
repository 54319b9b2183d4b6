#include "core/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "core/stats_document.h"

namespace korvel::server {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS stats_documents(
    id INTEGER PRIMARY KEY,
    sha256 TEXT NOT NULL UNIQUE,
    received_at TEXT NOT NULL,
    application_name TEXT NOT NULL,
    application_id TEXT NOT NULL,
    marker_id TEXT NOT NULL,
    closed_status TEXT NOT NULL,
    duration_seconds INTEGER,
    document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS stats_contents(
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES stats_documents(id),
    marker_id TEXT NOT NULL,
    content_id TEXT NOT NULL,
    is_played INTEGER NOT NULL,
    is_paused INTEGER NOT NULL,
    is_fullscreen INTEGER NOT NULL,
    is_muted INTEGER NOT NULL,
    seconds INTEGER NOT NULL,
    duration_invalid INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS plays(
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
    used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS plays_by_outcome ON plays(layer_id, outcome, prize_id);
CREATE TABLE IF NOT EXISTS registrations(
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
    extra_value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS screenshots(
    id INTEGER PRIMARY KEY,
    created_at TEXT NOT NULL,
    udid TEXT NOT NULL,
    interface TEXT NOT NULL,
    frame_count INTEGER NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    png BLOB NOT NULL);
)sql";

// A stored duration counts in the sums only inside the range a duration text can hold, which
// also keeps out values an older server stored unchecked. With each term that small, a sum of
// every row a database can hold stays far inside 64 bits.
const std::string kDurationBound = std::to_string(kDurationMaxMinutes * 60 + kDurationMaxSeconds);
std::string validDuration(const char* column) {
    return std::string(column) + " BETWEEN -" + kDurationBound + " AND " + kDurationBound;
}

// SQLite's own threshold for copying the log back.
constexpr int kCheckpointPages = 1000;

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A prepared statement with positional binding: its own, finalised on scope exit, or one of the
// connection's kept statements, reset and cleared on scope exit.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw StorageError(std::string("prepare failed: ") + sqlite3_errmsg(db));
        }
    }
    Statement(sqlite3* db, sqlite3_stmt* kept) : db_(db), stmt_(kept), kept_(true) {}
    ~Statement() {
        if (kept_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::string_view text) {
        check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, ++index_, value));
        return *this;
    }
    Statement& bindNull() {
        check(sqlite3_bind_null(stmt_, ++index_));
        return *this;
    }
    Statement& bindBlob(std::string_view bytes) {
        check(sqlite3_bind_blob64(stmt_, ++index_, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }

    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StorageError(std::string("statement failed: ") + sqlite3_errmsg(db_));
    }
    void run() { step(); }

    std::string text(int column) const {
        const auto* data = sqlite3_column_text(stmt_, column);
        if (data == nullptr)
            return {};
        return std::string(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw StorageError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool kept_ = false;
    int index_ = 0;
};

// BEGIN IMMEDIATE … COMMIT, rolled back when the scope is left by an exception.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec("COMMIT");
        committed_ = true;
    }

  private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw StorageError(std::string(sql) + " failed: " + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_;
    bool committed_ = false;
};

}  // namespace

Database::Database(const std::filesystem::path& file, Mode mode) {
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open database " + file.string() + ": " + message);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        if (mode == Mode::ReadWrite) {
            execute("PRAGMA journal_mode=WAL");
            execute("PRAGMA foreign_keys=ON");
            execute(kSchema);
            openLogForSync();
            checkpointer_ = std::make_unique<LogCheckpointer>(file);
            // The log is copied back by the checkpointer's thread instead of inside a commit.
            sqlite3_wal_hook(
                db_,
                [](void* checkpointer, sqlite3*, const char*, int pages) {
                    if (pages >= kCheckpointPages)
                        static_cast<LogCheckpointer*>(checkpointer)->request();
                    return SQLITE_OK;
                },
                checkpointer_.get());
            // Databases made before durations were checked lack the content's flag.
            if (!hasColumn("stats_contents", "duration_invalid")) {
                execute(
                    "ALTER TABLE stats_contents ADD COLUMN"
                    " duration_invalid INTEGER NOT NULL DEFAULT 0");
            }
        }
    } catch (...) {
        if (logFd_ >= 0)
            ::close(logFd_);
        checkpointer_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    statements_.clear();
    checkpointer_.reset();
    if (logFd_ >= 0)
        ::close(logFd_);
    sqlite3_close(db_);
}

void Database::openLogForSync() {
    // Every answered upload must survive a power loss: the client deletes its copy. SQLite
    // writes a commit to the write-ahead log without syncing it; the writer syncs the log itself
    // after letting go of the connection, so that the next batch commits while this one reaches
    // the disk. Where the log cannot be opened, SQLite syncs at each commit.
    const char* file = sqlite3_db_filename(db_, "main");
    if (file != nullptr && *file != '\0')
        logFd_ = ::open((std::string(file) + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    execute(logFd_ >= 0 ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

void Database::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

sqlite3_stmt* Database::prepared(const char* sql) {
    auto& statement = statements_[sql];
    if (!statement) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            statements_.erase(sql);
            throw StorageError(std::string("prepare failed: ") + sqlite3_errmsg(db_));
        }
        statement.reset(raw);
    }
    return statement.get();
}

bool Database::hasColumn(const char* table, const char* column) {
    Statement query(db_, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    query.bind(std::string_view(table)).bind(std::string_view(column));
    return query.step() && query.integer(0) > 0;
}

void Database::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StorageError(message);
    }
}

struct Database::PendingWrite {
    const std::function<void()>& apply;
    std::exception_ptr failure;
    bool taken = false;      // in a batch being committed
    bool committed = false;  // committed, waiting for the log to reach the disk
    bool done = false;       // on disk, or failed
    // Each writer is woken alone, when its turn comes: with many writers waiting, waking them
    // all at each step would cost more than the steps.
    std::condition_variable turn;
};

void Database::write(const std::function<void()>& apply) {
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

bool Database::syncLog() {
    return logFd_ < 0 || ::fdatasync(logFd_) == 0;
}

void Database::commitBatch(const std::vector<PendingWrite*>& batch) {
    std::lock_guard connection(mutex_);
    try {
        Transaction transaction(db_);
        for (PendingWrite* pending : batch) {
            execute("SAVEPOINT request");
            try {
                pending->apply();
                execute("RELEASE request");
            } catch (...) {
                pending->failure = std::current_exception();
                execute("ROLLBACK TO request");
                execute("RELEASE request");
            }
        }
        transaction.commit();
    } catch (...) {
        // Nothing of the batch was committed.
        for (PendingWrite* pending : batch) {
            if (!pending->failure)
                pending->failure = std::current_exception();
        }
    }
}

bool Database::storeStatsDocument(const StatsDocument& document) {
    bool stored = false;
    write([&] {
        Statement insert(
            db_,
            prepared("INSERT OR IGNORE INTO stats_documents(sha256, received_at, application_name,"
                     " application_id, marker_id, closed_status, duration_seconds, document)"
                     " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
        insert.bind(document.sha256)
            .bind(utcNow())
            .bind(document.applicationName)
            .bind(document.applicationId)
            .bind(document.markerId)
            .bind(document.closedStatus);
        if (document.durationSeconds) {
            insert.bind(*document.durationSeconds);
        } else {
            insert.bindNull();
        }
        insert.bind(document.text).run();
        stored = sqlite3_changes(db_) != 0;
        if (!stored)
            return;

        const std::int64_t documentId = sqlite3_last_insert_rowid(db_);
        for (const StatsContent& content : document.contents) {
            Statement row(
                db_,
                prepared("INSERT INTO stats_contents(document_id, marker_id, content_id, is_played,"
                         " is_paused, is_fullscreen, is_muted, seconds, duration_invalid)"
                         " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            row.bind(documentId)
                .bind(document.markerId)
                .bind(content.contentId)
                .bind(std::int64_t{content.played})
                .bind(std::int64_t{content.paused})
                .bind(std::int64_t{content.fullscreen})
                .bind(std::int64_t{content.muted})
                .bind(content.seconds.value_or(0))
                .bind(std::int64_t{!content.seconds})
                .run();
        }
    });
    return stored;
}

void Database::recordPlay(const PlayRecord& play) {
    write([&] {
        Statement insert(
            db_,
            prepared(
                "INSERT INTO plays(token_hash, created_at, marker_uid, app_name, device_id,"
                " layer_id, outcome, prize_id, draw_entry) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (play.tokenHash) {
            insert.bind(*play.tokenHash);
        } else {
            insert.bindNull();
        }
        insert.bind(utcNow())
            .bind(play.markerUid)
            .bind(play.appName)
            .bind(play.deviceId)
            .bind(play.layerId)
            .bind(play.outcome)
            .bind(play.prizeId)
            .bind(std::int64_t{play.drawEntry})
            .run();
    });
}

std::map<std::string, std::int64_t> Database::prizesAwarded(std::string_view layerId) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT prize_id, COUNT(*) FROM plays WHERE layer_id = ? AND outcome = 'gagne'"
                    " GROUP BY prize_id");
    query.bind(layerId);
    std::map<std::string, std::int64_t> awarded;
    while (query.step())
        awarded[query.text(0)] = query.integer(1);
    return awarded;
}

RegistrationResult Database::registerParticipant(std::string_view tokenHash,
                                                 const RegistrationRecord& registration) {
    RegistrationResult result;
    write([&] {
        result = RegistrationResult{};
        Statement find(db_, prepared("SELECT id, outcome, draw_entry, used, layer_id FROM plays"
                                     " WHERE token_hash = ? AND marker_uid = ?"));
        find.bind(tokenHash).bind(registration.markerUid);
        if (!find.step())
            return;  // UnknownToken
        const std::int64_t playId = find.integer(0);
        result.outcome = find.text(1);
        result.layerId = find.text(4);
        if (find.integer(3) != 0) {
            result.status = RegistrationStatus::AlreadyUsed;
            return;
        }
        if (result.outcome != "gagne" && !(result.outcome == "perdu" && find.integer(2) != 0)) {
            result.status = RegistrationStatus::NotEligible;
            return;
        }

        const GameRegistration& f = registration.fields;
        Statement insert(
            db_,
            prepared("INSERT INTO registrations(play_id, created_at, marker_uid, app_name,"
                     " device_id, email, nom, prenom, societe, telephone, datenaissance, ok_optin,"
                     " extra_name, extra_value) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        insert.bind(playId)
            .bind(utcNow())
            .bind(registration.markerUid)
            .bind(registration.appName)
            .bind(registration.deviceId)
            .bind(f.email)
            .bind(f.nom)
            .bind(f.prenom)
            .bind(f.societe)
            .bind(f.telephone)
            .bind(f.datenaissance)
            .bind(f.okOptin)
            .bind(f.extraName)
            .bind(f.extraValue)
            .run();
        Statement markUsed(db_, prepared("UPDATE plays SET used = 1 WHERE id = ?"));
        markUsed.bind(playId).run();
        result.status = RegistrationStatus::Registered;
    });
    return result;
}

std::int64_t Database::storeScreenshot(const ScreenshotRecord& screenshot) {
    std::int64_t id = 0;
    write([&] {
        Statement insert(
            db_, prepared("INSERT INTO screenshots(created_at, udid, interface, frame_count, width,"
                          " height, bytes, png) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
        insert.bind(utcNow())
            .bind(screenshot.udid)
            .bind(screenshot.interfaceName)
            .bind(screenshot.frameCount)
            .bind(std::int64_t{screenshot.width})
            .bind(std::int64_t{screenshot.height})
            .bind(static_cast<std::int64_t>(screenshot.png.size()))
            .bindBlob(screenshot.png)
            .run();
        id = sqlite3_last_insert_rowid(db_);
    });
    return id;
}

ReportData Database::readReport() {
    std::lock_guard lock(mutex_);
    ReportData report;
    // A read transaction gives one consistent snapshot while the server keeps writing.
    execute("BEGIN");
    try {
        const std::string markerSql =
            "SELECT marker_id, COUNT(*), SUM(closed_status IN ('30', '32')),"
            " COALESCE(SUM(CASE WHEN " +
            validDuration("duration_seconds") +
            " THEN duration_seconds END), 0),"
            " SUM(duration_seconds IS NULL OR NOT " +
            validDuration("duration_seconds") +
            ") FROM stats_documents GROUP BY marker_id ORDER BY marker_id";
        Statement markers(db_, markerSql.c_str());
        while (markers.step()) {
            report.markers.push_back({markers.text(0), markers.integer(1), markers.integer(2),
                                      markers.integer(3), markers.integer(4)});
        }
        // A database opened read-only may predate the content's flag.
        const std::string invalid =
            hasColumn("stats_contents", "duration_invalid") ? "duration_invalid" : "0";
        const std::string contentSql =
            "SELECT marker_id, content_id, SUM(is_played), SUM(is_paused), SUM(is_fullscreen),"
            " SUM(is_muted), COALESCE(SUM(CASE WHEN " +
            invalid + " = 0 AND " + validDuration("seconds") + " THEN seconds END), 0), SUM(" +
            invalid + " != 0 OR NOT " + validDuration("seconds") +
            ") FROM stats_contents GROUP BY marker_id, content_id ORDER BY marker_id, content_id";
        Statement contents(db_, contentSql.c_str());
        while (contents.step()) {
            report.contents.push_back({contents.text(0), contents.text(1), contents.integer(2),
                                       contents.integer(3), contents.integer(4),
                                       contents.integer(5), contents.integer(6),
                                       contents.integer(7)});
        }
        Statement plays(db_,
                        "SELECT marker_uid, layer_id, COUNT(*), SUM(outcome = 'gagne'),"
                        " SUM(outcome = 'perdu'), SUM(outcome = 'erreur'), SUM(used) FROM plays"
                        " GROUP BY marker_uid, layer_id ORDER BY marker_uid, layer_id");
        while (plays.step()) {
            report.plays.push_back({plays.text(0), plays.text(1), plays.integer(2),
                                    plays.integer(3), plays.integer(4), plays.integer(5),
                                    plays.integer(6)});
        }
        Statement registrations(db_,
                                "SELECT r.created_at, r.marker_uid, p.outcome, r.email, r.nom,"
                                " r.prenom, r.societe, r.telephone, r.datenaissance, r.ok_optin,"
                                " r.extra_name, r.extra_value FROM registrations r"
                                " JOIN plays p ON p.id = r.play_id ORDER BY r.id");
        while (registrations.step()) {
            RegistrationRow row;
            row.createdAt = registrations.text(0);
            row.markerUid = registrations.text(1);
            row.outcome = registrations.text(2);
            row.email = registrations.text(3);
            row.nom = registrations.text(4);
            row.prenom = registrations.text(5);
            row.societe = registrations.text(6);
            row.telephone = registrations.text(7);
            row.datenaissance = registrations.text(8);
            row.okOptin = registrations.text(9);
            row.extraName = registrations.text(10);
            row.extraValue = registrations.text(11);
            report.registrations.push_back(std::move(row));
        }
        Statement screenshots(db_,
                              "SELECT id, created_at, udid, interface, frame_count, width, height,"
                              " bytes FROM screenshots ORDER BY id");
        while (screenshots.step()) {
            report.screenshots.push_back({screenshots.integer(0), screenshots.text(1),
                                          screenshots.text(2), screenshots.text(3),
                                          screenshots.integer(4), screenshots.integer(5),
                                          screenshots.integer(6), screenshots.integer(7)});
        }
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute("COMMIT");
    return report;
}

}  // namespace korvel::server
