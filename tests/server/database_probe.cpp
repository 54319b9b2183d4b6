/*
 * Gives tests their own session on the server's database, with the driver chosen once from the
 * form of the address. Reads and writes all pass through that session, and the integer query
 * builds on the text one. Failing inserts are simulated by a trigger in the dialect of the chosen
 * database, which stays in place until it is dropped.
 */
#include "database_probe.h"

#include "core/database.h"
#include "core/postgres_connection.h"
#include "core/sqlite_connection.h"

namespace korvel::server::testing {

DatabaseProbe::DatabaseProbe(const std::filesystem::path& location)
    : postgres_(Database::isPostgresAddress(location.string())) {
    if (postgres_) {
        session_ = std::make_unique<PostgresConnection>(location.string());
    } else {
        session_ =
            std::make_unique<SqliteConnection>(location, SqliteConnection::Access::ReadWrite);
    }
}

DatabaseProbe::~DatabaseProbe() = default;

std::vector<std::string> DatabaseProbe::texts(const std::string& sql) {
    const SqlRows rows = session_->run(sql);
    std::vector<std::string> firsts;
    for (std::size_t row = 0; row < rows.size(); ++row)
        firsts.push_back(rows.text(row, 0));
    return firsts;
}

// No row, or an empty first value, counts as 0; text that does not start with a number makes stoll
// throw.
std::int64_t DatabaseProbe::count(const std::string& sql) {
    const auto rows = texts(sql);
    return rows.empty() || rows.front().empty() ? 0 : std::stoll(rows.front());
}

void DatabaseProbe::execute(const std::string& sql) {
    session_->run(sql);
}

void DatabaseProbe::refuseInserts(const std::string& table, const std::string& condition) {
    if (postgres_) {
        execute(
            "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN RAISE EXCEPTION 'disk full'; END$$");
        // PostgreSQL wants parentheses around a WHEN condition and a function to call, while
        // SQLite takes the body inline.
        execute("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " FOR EACH ROW" +
                (condition.empty() ? "" : " WHEN (" + condition + ")") +
                " EXECUTE FUNCTION refuse()");
    } else {
        execute("CREATE TRIGGER refuse BEFORE INSERT ON " + table +
                (condition.empty() ? "" : " WHEN " + condition) +
                " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
}

void DatabaseProbe::allowInserts(const std::string& table) {
    // A PostgreSQL trigger name belongs to its table, so the table must be named; in SQLite the
    // trigger's name is enough.
    execute(postgres_ ? "DROP TRIGGER refuse ON " + table : std::string("DROP TRIGGER refuse"));
}

}  // namespace korvel::server::testing
