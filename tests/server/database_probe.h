#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/sql_session.h"

namespace korvel::server::testing {

// Direct access to the server's database, an SQLite file or a PostgreSQL address (and writes
// that break it on purpose).
class DatabaseProbe {
  public:
    explicit DatabaseProbe(const std::filesystem::path& location);
    ~DatabaseProbe();
    DatabaseProbe(const DatabaseProbe&) = delete;
    DatabaseProbe& operator=(const DatabaseProbe&) = delete;

    // The first column of the first row of a query, as an integer.
    std::int64_t count(const std::string& sql);
    // The first column of every row, as text.
    std::vector<std::string> texts(const std::string& sql);
    void execute(const std::string& sql);

    // Makes every insert into table fail, or those whose new row meets condition (a boolean
    // expression on NEW), as a full disk would; allowInserts ends it.
    void refuseInserts(const std::string& table, const std::string& condition = "");
    void allowInserts(const std::string& table);

  private:
    bool postgres_;
    std::unique_ptr<SqlSession> session_;
};

}  // namespace korvel::server::testing
