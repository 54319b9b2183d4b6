#pragma once

#include <functional>
#include <string_view>

#include "core/sql_session.h"

namespace korvel::server {

// Where the server's records live: the embedded SQLite file or a PostgreSQL database. Both hold
// the same tables, brought to the same schema version when opened for writing.
class StorageBackend {
  public:
    virtual ~StorageBackend() = default;

    // Runs apply as one transaction; returns once it is committed and durable. When apply or
    // the commit throws, nothing of it is stored and the exception is rethrown (StorageError for
    // the store's own failures).
    virtual void write(const std::function<void(SqlSession&)>& apply) = 0;
    // Runs apply on one consistent snapshot of the records, while writes go on.
    virtual void read(const std::function<void(SqlSession&)>& apply) = 0;
    // Whether a table has a column: databases of older servers opened read-only may lack some.
    virtual bool hasColumn(std::string_view table, std::string_view column) = 0;
};

}  // namespace korvel::server
