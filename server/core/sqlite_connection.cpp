#include "core/sqlite_connection.h"

#include <sqlite3.h>

#include <charconv>

#include "core/storage_error.h"

namespace korvel::server {
namespace {

// Leaves a kept statement ready for its next use, however the run ended.
class ResetOnExit {
  public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

  private:
    sqlite3_stmt* statement_;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Access access) {
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StorageError("cannot open database " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
}

SqliteConnection::~SqliteConnection() {
    statements_.clear();
    sqlite3_close(db_);
}

void SqliteConnection::Finalize::operator()(Prepared* prepared) const {
    sqlite3_finalize(prepared->statement);
    delete prepared;
}

void SqliteConnection::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StorageError(message);
    }
}

SqliteConnection::Prepared& SqliteConnection::prepared(std::string_view sql) {
    const auto known = statements_.find(sql);
    if (known != statements_.end())
        return *known->second;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &raw, nullptr) != SQLITE_OK) {
        throw StorageError(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    }
    std::unique_ptr<Prepared, Finalize> entry(new Prepared{raw, {}});
    const int slots = sqlite3_bind_parameter_count(raw);
    for (int slot = 1; slot <= slots; ++slot) {
        const char* name = sqlite3_bind_parameter_name(raw, slot);
        int number = 0;
        const std::string_view text = name != nullptr ? name : "";
        const bool numbered =
            text.size() > 1 && text[0] == '$' &&
            std::from_chars(text.data() + 1, text.data() + text.size(), number).ptr ==
                text.data() + text.size() &&
            number > 0;
        if (!numbered)
            throw StorageError("statement parameters are $1, $2…: " + std::string(text));
        entry->params.push_back(number);
    }
    return *statements_.emplace(std::string(sql), std::move(entry)).first->second;
}

SqlRows SqliteConnection::execute(std::string_view sql, std::span<const SqlValue> params) {
    Prepared& entry = prepared(sql);
    sqlite3_stmt* statement = entry.statement;
    ResetOnExit reset(statement);
    for (std::size_t slot = 0; slot < entry.params.size(); ++slot) {
        const auto number = static_cast<std::size_t>(entry.params[slot]);
        if (number > params.size())
            throw StorageError("statement parameter $" + std::to_string(number) + " not given");
        const SqlValue& value = params[number - 1];
        const int index = static_cast<int>(slot) + 1;
        int rc = SQLITE_OK;
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* text = std::get_if<std::string_view>(&value)) {
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
        } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
            rc = sqlite3_bind_blob64(statement, index, blob->bytes.data(), blob->bytes.size(),
                                     SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK)
            throw StorageError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }

    const int columns = sqlite3_column_count(statement);
    SqlRows rows(static_cast<std::size_t>(columns));
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw StorageError(std::string("statement failed: ") + sqlite3_errmsg(db_));
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL:
                    rows.add(std::nullopt);
                    break;
                case SQLITE_BLOB: {
                    const auto* bytes =
                        static_cast<const char*>(sqlite3_column_blob(statement, column));
                    rows.add(std::string(
                        bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                    break;
                }
                default: {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                    rows.add(std::string(
                        text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                }
            }
        }
    }
    return rows;
}

}  // namespace korvel::server
