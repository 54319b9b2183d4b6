#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database_probe.h"
#include "http_exchange.h"
#include "postgres_cluster.h"
#include "server_harness.h"

namespace korvel::server::testing {

// The store a test's server keeps its records in.
enum class Backend { Sqlite, Postgres };

inline constexpr Backend kBackends[] = {Backend::Sqlite, Backend::Postgres};
// "Sqlite", "Postgres": the suffix of each case's name.
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// A korvel-server on the generated sample content with a fresh database, one per test: an SQLite
// file in the test's folder, or a PostgreSQL database of its own on the tests' cluster (the case
// is skipped, saying why, where PostgreSQL cannot run).
class SampleServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    virtual Backend backend() const { return Backend::Sqlite; }
    // Makes the test's fresh database and sets dbFile_ to it; skips the case without PostgreSQL.
    void prepareDatabase();

    // Starts (or restarts) the server; extra arguments after the usual ones.
    void start(const std::vector<std::string>& extra = {"--seed", "7"});
    std::string url(const std::string& target) const { return server_->url(target); }
    // Stops the server and returns what it logged.
    std::string stopServer();
    DatabaseProbe& db();

    static constexpr const char* kApp = "korvel-demo";
    static constexpr const char* kDevice = "device-0001";

    // "index.php?/WSC/get_content/{target}/korvel-demo/device-0001/{email}"
    static std::string contentTarget(const std::string& targetId, const std::string& email = "");

    TempDir dir_;
    std::unique_ptr<PostgresDatabase> postgres_;
    // The --db value: the SQLite file or the PostgreSQL address.
    std::filesystem::path dbFile_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;

  private:
    std::unique_ptr<DatabaseProbe> probe_;
};

// The same cases on each backend: TEST_P on a fixture derived from this one, and
// INSTANTIATE_TEST_SUITE_P(Store, Fixture, ::testing::ValuesIn(kBackends), backendName).
class BackendServerTest : public SampleServerTest, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return GetParam(); }
};

}  // namespace korvel::server::testing
