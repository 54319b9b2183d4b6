#include "core/schema_migrations.h"

#include <string>

#include "core/stats_document.h"
#include "core/storage_error.h"

namespace korvel::server {
namespace {

// Documents read back at a time while their columns are filled in.
constexpr std::int64_t kBackfillPage = 500;

}  // namespace

void addVisitColumns(SqlSession& session) {
    session.run("ALTER TABLE stats_documents ADD COLUMN found_at TEXT");
    session.run("ALTER TABLE stats_documents ADD COLUMN orientation TEXT NOT NULL DEFAULT ''");
    std::int64_t after = 0;
    for (;;) {
        const SqlRows page = session.run(
            "SELECT id, document FROM stats_documents WHERE id > $1 ORDER BY id LIMIT $2",
            {after, kBackfillPage});
        for (std::size_t row = 0; row < page.size(); ++row) {
            after = page.integer(row, 0);
            StatsDocumentError error = StatsDocumentError::None;
            const auto document = summariseStatsDocument(page.text(row, 1), error);
            if (!document)
                continue;
            session.run("UPDATE stats_documents SET found_at = $1, orientation = $2 WHERE id = $3",
                        {nullable(document->foundAt), document->orientation, after});
        }
        if (page.size() < static_cast<std::size_t>(kBackfillPage))
            break;
    }
    // The overview counts visits from its index alone, in the order it groups them.
    session.run(
        "CREATE INDEX IF NOT EXISTS stats_by_found_time ON stats_documents(application_name,"
        " found_at, marker_id, closed_status, duration_seconds)");
    session.run(
        "CREATE INDEX IF NOT EXISTS stats_contents_by_document ON stats_contents(document_id)");
    session.run("CREATE INDEX IF NOT EXISTS plays_by_app ON plays(app_name, created_at)");
    session.run(
        "CREATE INDEX IF NOT EXISTS registrations_by_app ON registrations(app_name, created_at)");
}

void addPrizeAwards(SqlSession& session) {
    session.run(
        "CREATE TABLE IF NOT EXISTS prize_awards(layer_id TEXT NOT NULL, prize_id TEXT NOT NULL,"
        " awarded BIGINT NOT NULL, PRIMARY KEY(layer_id, prize_id))");
    session.run(
        "INSERT INTO prize_awards(layer_id, prize_id, awarded) SELECT layer_id, prize_id,"
        " COUNT(*) FROM plays WHERE outcome = 'gagne' GROUP BY layer_id, prize_id");
}

void applySchemaSteps(SqlSession& session, const std::vector<SchemaStep>& steps) {
    session.run("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL PRIMARY KEY)");
    const auto current = static_cast<std::size_t>(
        session.run("SELECT COALESCE(MAX(version), 0) FROM schema_version").integer(0, 0));
    if (current > steps.size()) {
        throw StorageError("the database has schema version " + std::to_string(current) +
                           ", newer than this server's " + std::to_string(steps.size()));
    }
    for (std::size_t version = current + 1; version <= steps.size(); ++version) {
        steps[version - 1](session);
        session.run("INSERT INTO schema_version(version) VALUES($1)",
                    {static_cast<std::int64_t>(version)});
    }
}

}  // namespace korvel::server
