// Databases of older servers are brought to the current schema at start, keeping what they hold;
// a database of a newer server is refused.
#include <string>
#include <vector>

#include "database_probe.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

class SchemaMigration : public SampleServerTest {
  protected:
    // Leaves the server unstarted, so a test can fill the database first and then call start()
    // itself.
    void SetUp() override { prepareDatabase(); }
};

TEST_F(SchemaMigration, AnOlderServersFileGetsTheNewColumnsFilledFromItsDocuments) {
    {
        // The tables as the first servers made them, without a schema version nor the
        // content's duration flag, holding one visit.
        DatabaseProbe old(dbFile_);
        // The probe goes out of scope with this block, before start() hands the file to the
        // server.
        old.execute(
            "CREATE TABLE stats_documents(id INTEGER PRIMARY KEY, sha256 TEXT NOT NULL UNIQUE,"
            " received_at TEXT NOT NULL, application_name TEXT NOT NULL, application_id TEXT NOT"
            " NULL, marker_id TEXT NOT NULL, closed_status TEXT NOT NULL, duration_seconds"
            " INTEGER, document TEXT NOT NULL)");
        old.execute(
            "CREATE TABLE stats_contents(id INTEGER PRIMARY KEY, document_id INTEGER NOT NULL"
            " REFERENCES stats_documents(id), marker_id TEXT NOT NULL, content_id TEXT NOT NULL,"
            " is_played INTEGER NOT NULL, is_paused INTEGER NOT NULL, is_fullscreen INTEGER NOT"
            " NULL, is_muted INTEGER NOT NULL, seconds INTEGER NOT NULL)");
        old.execute(
            "INSERT INTO stats_documents VALUES(1, 'digest', '2023-07-04T09:00:00Z', 'korvel-demo',"
            " 'device', '102', '30', 75, '{\"marker\":{\"markerFoundDate\":{\"date\":\"2023-7-4\","
            " \"time\":\"9h5m7\"}, \"orientation\":\"21\"}}')");
        // This document has neither a date nor an orientation, so there is nothing to fill the new
        // columns from.
        old.execute(
            "INSERT INTO stats_documents VALUES(2, 'other', '2023-07-04T09:00:00Z',"
            " 'korvel-demo', 'device', '102', '30', 75, '{\"marker\":{}}')");
        old.execute("INSERT INTO stats_contents VALUES(1, 1, '102', '1002', 1, 0, 0, 0, 42)");
    }
    start();
    // One row per schema step: a file without the version table ends with 1, 2 and 3.
    EXPECT_EQ(db().texts("SELECT version FROM schema_version ORDER BY version"),
              (std::vector<std::string>{"1", "2", "3"}));
    // The loose "2023-7-4" and "9h5m7" become 2023-07-04T09:05:07Z; received_at says 09:00:00, so
    // the time can only come from the document. The second row expects a NULL found_at, shown as
    // "-", and an empty orientation, hence "- ".
    EXPECT_EQ(db().texts("SELECT COALESCE(found_at, '-') || ' ' || orientation"
                         " FROM stats_documents ORDER BY id"),
              (std::vector<std::string>{"2023-07-04T09:05:07Z 21", "- "}));
    // The old row had no such flag; it must now read 0 and not NULL, which this comparison would
    // not count.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_contents WHERE duration_invalid = 0"), 1);

    // A restart finds nothing to do and keeps the records.
    start();
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM schema_version"), 3);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents"), 2);
}

TEST_F(SchemaMigration, ADatabaseOfANewerServerIsRefusedAndLeftAsItIs) {
    start();
    // The server is stopped before version 99 goes in, so only the next start meets it.
    stopServer();
    db().execute("INSERT INTO schema_version(version) VALUES(99)");
    const CommandResult refused = runServerCommand({"--content", sampleContent().string(), "--db",
                                                    dbFile_.string(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("schema version 99, newer than this server's 3"), std::string::npos)
        << refused.err;
    // 99 is still the highest version, so the refused start did not lower or replace it.
    EXPECT_EQ(db().count("SELECT MAX(version) FROM schema_version"), 99);
}

}  // namespace
}  // namespace korvel::server::testing
