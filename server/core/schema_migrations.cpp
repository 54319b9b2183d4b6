#include "core/schema_migrations.h"

#include <string>

#include "core/storage_error.h"

namespace korvel::server {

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
