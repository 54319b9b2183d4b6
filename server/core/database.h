#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/report_data.h"
#include "core/storage_error.h"

struct sqlite3;

namespace korvel::server {

// The server's SQLite store (WAL mode) of statistics documents, game plays, registrations and
// screenshots. One connection, serialised by a mutex; every statement binds its values. Every
// write is one transaction: on failure it raises StorageError and what was stored stays.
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
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace korvel::server
