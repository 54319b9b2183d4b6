#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/report_data.h"
#include "core/sql_session.h"
#include "core/storage_backend.h"
#include "core/storage_error.h"

namespace korvel::server {

// The server's records (statistics documents, game plays, registrations, screenshots) on either
// backend: an SQLite file (WAL mode), or a PostgreSQL database named by a "postgresql://" or
// "postgres://" address, which several server processes may share. Every statement binds its
// values. A write returns once it is committed and durable; a write that fails raises
// StorageError and leaves no trace, and everything stored before stays.
class Database {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit Database(const std::string& location, Mode mode = Mode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Whether a --db value names a PostgreSQL database rather than an SQLite file.
    static bool isPostgresAddress(std::string_view location);

    // Stores the document unless one with the same SHA-256 is there; true when it was new.
    bool storeStatsDocument(const StatsDocument& document);

    // Records the play; a won play only while its prize is in stock, counted across every
    // server process on the database. False when the prize ran out: nothing was recorded.
    bool recordPlay(const PlayRecord& play);

    // Prizes handed out so far for a game layer, by prize id.
    std::map<std::string, std::int64_t> prizesAwarded(std::string_view layerId);

    // Uses the play's one-time token for a registration (checked against the marker). A token
    // is used once, whichever server process receives it.
    RegistrationResult registerParticipant(std::string_view tokenHash,
                                           const RegistrationRecord& registration);

    std::int64_t storeScreenshot(const ScreenshotRecord& screenshot);

    ReportData readReport();

    // Runs the dashboard's queries on one consistent snapshot.
    void read(const std::function<void(SqlSession&)>& apply);

  private:
    std::unique_ptr<StorageBackend> backend_;
};

}  // namespace korvel::server
