#include "database_probe.h"

#include <sqlite3.h>

#include <stdexcept>

namespace korvel::server::testing {

DatabaseProbe::DatabaseProbe(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(db_, 10000);
}

DatabaseProbe::~DatabaseProbe() {
    sqlite3_close(db_);
}

std::vector<std::string> DatabaseProbe::texts(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("bad query: ") + sqlite3_errmsg(db_));
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        rows.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
    }
    sqlite3_finalize(statement);
    return rows;
}

std::int64_t DatabaseProbe::count(const std::string& sql) {
    const auto rows = texts(sql);
    return rows.empty() ? 0 : std::stoll(rows.front());
}

void DatabaseProbe::execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot execute: ") + sqlite3_errmsg(db_));
}

}  // namespace korvel::server::testing
