#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/sql_session.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvel::server {

// One SQLite connection, used by one thread at a time. Its statements are prepared once and
// kept, each with the place of its $N parameters.
class SqliteConnection : public SqlSession {
  public:
    enum class Access { ReadWrite, ReadOnly };

    // StorageError "cannot open database …" when the file cannot be opened.
    SqliteConnection(const std::filesystem::path& file, Access access);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements without parameters nor rows (pragmas, transaction control, schema).
    void exec(const char* sql);
    sqlite3* handle() { return db_; }

  private:
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        std::vector<int> params;  // for each of the statement's slots, the number N of its $N
    };
    struct Finalize {
        void operator()(Prepared* prepared) const;
    };

    SqlRows execute(std::string_view sql, std::span<const SqlValue> params) override;
    Prepared& prepared(std::string_view sql);

    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Prepared, Finalize>, std::less<>> statements_;
};

}  // namespace korvel::server
