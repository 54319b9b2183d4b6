#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/postgres_connection.h"
#include "core/storage_backend.h"

namespace korvel::server {

// A PostgreSQL database that several server processes may share. Each write is a transaction
// of its own on a pooled connection; PostgreSQL commits it durably (synchronous_commit) and lets
// concurrent commits share their log flush. Reads see one repeatable-read snapshot. The schema
// is brought up to date at start, under a lock that makes servers starting together wait for
// each other.
class PostgresBackend : public StorageBackend {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    // Connections kept open per process; further requests wait for one to be free.
    static constexpr std::size_t kMaxConnections = 16;

    PostgresBackend(std::string address, Mode mode);
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    void write(const std::function<void(SqlSession&)>& apply) override;
    void read(const std::function<void(SqlSession&)>& apply) override;
    bool hasColumn(std::string_view table, std::string_view column) override;

  private:
    // Runs apply between begin and COMMIT on a pooled connection; rolled back on a throw.
    void transaction(const char* begin, const std::function<void(SqlSession&)>& apply);
    std::unique_ptr<PostgresConnection> take();
    void giveBack(std::unique_ptr<PostgresConnection> connection);

    std::string address_;
    Mode mode_;
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PostgresConnection>> idle_;
    std::size_t open_ = 0;
};

}  // namespace korvel::server
