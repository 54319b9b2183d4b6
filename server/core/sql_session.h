#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "core/sql_rows.h"
#include "core/sql_value.h"

namespace korvel::server {

// One statement at a time on a connection of a storage backend, inside the transaction the
// backend opened for it. Statements are written once for every backend: parameters are $1, $2…
// (bound, never pasted into the text), and the SQL keeps to what SQLite and PostgreSQL share
// (ON CONFLICT DO NOTHING, RETURNING, COUNT(*) FILTER (WHERE …), CASE, COALESCE, ||). A failing
// statement throws StorageError.
class SqlSession {
  public:
    virtual ~SqlSession() = default;

    SqlRows run(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
        return execute(sql, std::span<const SqlValue>(params.begin(), params.size()));
    }
    SqlRows run(std::string_view sql, std::span<const SqlValue> params) {
        return execute(sql, params);
    }

  private:
    virtual SqlRows execute(std::string_view sql, std::span<const SqlValue> params) = 0;
};

}  // namespace korvel::server
