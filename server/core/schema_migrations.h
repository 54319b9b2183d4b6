#pragma once

#include <functional>
#include <vector>

#include "core/sql_session.h"

namespace korvel::server {

// The step that brings a database's schema from version N - 1 to N (the first: from nothing).
using SchemaStep = std::function<void(SqlSession&)>;

// The step both backends share after their tables: each visit's found time (UTC) and
// orientation beside its document, read from the documents already stored, and the indexes the
// dashboard reads by.
void addVisitColumns(SqlSession& session);

// The count of each game prize handed out, which every server process on the database awards
// against, from the plays already stored.
void addPrizeAwards(SqlSession& session);

// Applies, inside the caller's transaction, the steps the database has not had yet, and records
// each in schema_version. A database of a newer server is refused with StorageError.
void applySchemaSteps(SqlSession& session, const std::vector<SchemaStep>& steps);

}  // namespace korvel::server
