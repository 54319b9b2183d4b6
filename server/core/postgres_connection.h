#pragma once

#include <map>
#include <string>

#include "core/sql_session.h"

struct pg_conn;
struct pg_result;

namespace korvel::server {

// One libpq connection, used by one thread at a time. Each statement is prepared on the
// connection once (its parameters' types inferred by the server from where they stand) and then
// run with its values bound, never pasted into the text.
class PostgresConnection : public SqlSession {
  public:
    // StorageError when the database cannot be reached. The address is never part of a message:
    // it may hold a password.
    explicit PostgresConnection(const std::string& address);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs a command without parameters nor rows (transaction control).
    void exec(const char* sql);
    // False once the connection to the server is lost.
    bool healthy() const;

  private:
    SqlRows execute(std::string_view sql, std::span<const SqlValue> params) override;
    const std::string& prepared(std::string_view sql);
    static SqlRows rowsOf(pg_result* result);

    pg_conn* conn_ = nullptr;
    std::map<std::string, std::string, std::less<>> statements_;  // text -> prepared name
};

}  // namespace korvel::server
