/*
 * Runs SQL through one libpq connection and turns each outcome into SqlRows or a StorageError. The
 * constructor connects and sets up the session; execute() then takes one of two paths: statements
 * without parameters go straight to the server, the others are prepared through prepared() and run
 * by name with bound values. Both paths pass through checkResult() and then rowsOf(), which copies
 * the cells out before the PGresult is cleared. The names in statements_ mean something on this
 * connection only, because a prepared statement belongs to its server session.
 */
#include "core/postgres_connection.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

#include "core/storage_error.h"

namespace korvel::server {
namespace {

// The type of bytea columns (pg_type.h, which only the server's headers carry).
constexpr Oid kByteaOid = 17;

// libpq results must be freed with PQclear(); tying that to unique_ptr also covers the paths where
// checkResult() or rowsOf() throws.
struct ClearResult {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// libpq messages end in a newline and may continue with DETAIL or HINT lines, which are dropped. A
// null message gives an empty string.
std::string firstLine(const char* message) {
    std::string text = message != nullptr ? message : "";
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

void checkResult(const Result& result, pg_conn* conn) {
    // libpq returns a null result when it runs out of memory or cannot send the command. That
    // counts as a fatal error, and the message then comes from the connection because there is no
    // result to ask.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw StorageError("PostgreSQL: " + firstLine(result ? PQresultErrorMessage(result.get())
                                                             : PQerrorMessage(conn)));
    }
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& address) {
    conn_ = PQconnectdb(address.c_str());
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
        // Copied before PQfinish(), which frees the buffer that PQerrorMessage() points into.
        const std::string message = conn_ != nullptr ? firstLine(PQerrorMessage(conn_)) : "";
        PQfinish(conn_);
        conn_ = nullptr;
        throw StorageError("cannot open database (PostgreSQL): " + message);
    }
    // The server's notices ("already exists, skipping") are not the log's business.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    exec("SET client_encoding = 'UTF8'");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

bool PostgresConnection::healthy() const {
    return PQstatus(conn_) == CONNECTION_OK;
}

void PostgresConnection::exec(const char* sql) {
    const Result result(PQexec(conn_, sql));
    checkResult(result, conn_);
}

// Names are numbered from the size of the map: with two statements known, the next one becomes
// "korvel_3". No entry is erased, so no number comes up twice. The returned reference stays valid
// across later insertions, as std::map does not move its nodes.
const std::string& PostgresConnection::prepared(std::string_view sql) {
    const auto known = statements_.find(sql);
    if (known != statements_.end())
        return known->second;
    const std::string name = "korvel_" + std::to_string(statements_.size() + 1);
    const std::string text(sql);
    const Result result(PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr));
    checkResult(result, conn_);
    // Stored only after the check, so a failed prepare leaves no entry and the next call tries
    // again.
    return statements_.emplace(text, name).first->second;
}

SqlRows PostgresConnection::execute(std::string_view sql, std::span<const SqlValue> params) {
    if (params.empty()) {
        // Schema and maintenance statements, which the server does not prepare.
        const std::string text(sql);
        // Unlike PQexec(), this call accepts a single command per text.
        const Result result(
            PQexecParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        checkResult(result, conn_);
        return rowsOf(result.get());
    }
    const std::string& name = prepared(sql);
    // Sized up front because values will point into these strings: growing the vector later could
    // move them.
    std::vector<std::string> texts(params.size());
    // The entries start as null pointers, which libpq sends as SQL NULL, so a value that matches
    // no branch below is bound as NULL.
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlValue& value = params[i];
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            texts[i] = std::to_string(*integer);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string_view>(&value)) {
            // In text form, which the server reads whatever type it inferred for the parameter.
            texts[i] = std::string(*text);
            values[i] = texts[i].c_str();
        } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
            // The blob is not copied, so its bytes must stay alive until PQexecPrepared() returns.
            // Format 1 is binary and needs the length; for text parameters libpq ignores it and
            // reads up to the terminating zero.
            values[i] = blob->bytes.data();
            lengths[i] = static_cast<int>(blob->bytes.size());
            formats[i] = 1;
        }
    }
    const Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                       values.data(), lengths.data(), formats.data(), 0));
    checkResult(result, conn_);
    return rowsOf(result.get());
}

SqlRows PostgresConnection::rowsOf(pg_result* raw) {
    const int rowCount = PQntuples(raw);
    const int columns = PQnfields(raw);
    SqlRows rows(static_cast<std::size_t>(columns));
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Tested first because PQgetvalue() gives an empty string for NULL, which would look
            // like an empty text.
            if (PQgetisnull(raw, row, column)) {
                rows.add(std::nullopt);
            } else if (PQftype(raw, column) == kByteaOid) {
                std::size_t size = 0;
                // Results are requested in text form, where bytea is escaped. The decoded buffer
                // may hold zero bytes, so its size travels with it, and it is released with
                // PQfreemem().
                unsigned char* bytes = PQunescapeBytea(
                    reinterpret_cast<const unsigned char*>(PQgetvalue(raw, row, column)), &size);
                if (bytes == nullptr)
                    throw StorageError("PostgreSQL: out of memory");
                rows.add(std::string(reinterpret_cast<const char*>(bytes), size));
                PQfreemem(bytes);
            } else {
                rows.add(std::string(PQgetvalue(raw, row, column),
                                     static_cast<std::size_t>(PQgetlength(raw, row, column))));
            }
        }
    }
    return rows;
}

}  // namespace korvel::server
