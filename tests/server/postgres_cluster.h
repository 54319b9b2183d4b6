#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korvel::server::testing {

// A PostgreSQL server of the tests' own: initdb in a fresh folder under the system temp folder,
// started with pg_ctl on a free loopback port, as the user the tests run as (as the "postgres"
// user when that is root, which PostgreSQL refuses). Stopped and removed with the object, unless
// detached for a ctest fixture, which then stops it through its state file.
class PostgresCluster {
  public:
    // Why no cluster can run on this machine; nullopt when one can.
    static std::optional<std::string> unavailable();

    // Tests leave durability out, for speed; benchmarks keep the production settings (every
    // commit flushed to disk).
    enum class Durability { Relaxed, Full };

    // Throws std::runtime_error with the server's own words when it cannot start.
    explicit PostgresCluster(Durability durability = Durability::Relaxed);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    int port() const { return port_; }

    // Leaves the server running past this object and writes its folder and port to stateFile.
    void detach(const std::filesystem::path& stateFile);
    // Stops the server a state file names and removes its folder and the state file.
    static void stopDetached(const std::filesystem::path& stateFile);

  private:
    static void stop(const std::filesystem::path& folder);

    std::filesystem::path folder_;
    int port_ = 0;
    bool detached_ = false;
};

// The cluster this test process uses: the one the ctest fixture started (its state file named
// by KORVEL_TEST_POSTGRES), otherwise one of its own, started on first use and stopped at exit.
// Without one, the reason why is given.
struct SharedPostgres {
    std::optional<int> port;
    std::string unavailable;
};
const SharedPostgres& sharedPostgres();

// A database of its own on the shared cluster for one test, dropped with the object.
class PostgresDatabase {
  public:
    PostgresDatabase();  // std::runtime_error without a cluster
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    const std::string& address() const { return address_; }

  private:
    std::string name_;
    std::string address_;
};

}  // namespace korvel::server::testing
