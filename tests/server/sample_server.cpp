/*
 * Gives each test a server process on a database of its own. SetUp settles the database first,
 * because dbFile_ is both the --db value that start() passes and what db() opens. The server, the
 * HTTP client and the probe work on that one store, also across restarts.
 */
#include "sample_server.h"

namespace korvel::server::testing {

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void SampleServerTest::SetUp() {
    prepareDatabase();
    // GTEST_SKIP returns from prepareDatabase() only, so the skip is looked up here before a
    // server starts without a database.
    if (!IsSkipped())
        start();
}

void SampleServerTest::prepareDatabase() {
    if (backend() == Backend::Sqlite) {
        dbFile_ = dir_ / "korvel.db";
        return;
    }
    const SharedPostgres& shared = sharedPostgres();
    if (!shared.port)
        GTEST_SKIP() << "PostgreSQL cannot run here: " << shared.unavailable;
    postgres_ = std::make_unique<PostgresDatabase>();
    dbFile_ = postgres_->address();
}

void SampleServerTest::start(const std::vector<std::string>& extra) {
    probe_.reset();
    http_.disconnect();
    // The old process has ended before its successor opens the same database.
    server_.reset();
    std::vector<std::string> args = extra;
    if (postgres_) {
        // The recognition data has no database file to sit beside.
        args.insert(args.end(), {"--data", (dir_ / "korvel.data").string()});
    }
    server_ = std::make_unique<ServerProcess>(sampleContent(), dbFile_, args);
}

std::string SampleServerTest::stopServer() {
    http_.disconnect();
    server_->stop();
    return server_->stderrText();
}

DatabaseProbe& SampleServerTest::db() {
    if (!probe_)
        probe_ = std::make_unique<DatabaseProbe>(dbFile_);
    return *probe_;
}

std::string SampleServerTest::contentTarget(const std::string& targetId, const std::string& email) {
    return "index.php?/WSC/get_content/" + targetId + "/" + kApp + "/" + kDevice + "/" + email;
}

}  // namespace korvel::server::testing
