// Starts and stops the PostgreSQL server that the server tests of one ctest run share:
//   korvel-test-postgres start STATE   initdb and start a cluster, write its folder and port
//   korvel-test-postgres stop STATE    stop it and remove its folder
// Where PostgreSQL cannot run, start writes why into STATE, and the tests skip saying so.
#include <exception>
#include <iostream>
#include <string>

#include "postgres_cluster.h"
#include "server_harness.h"

using korvel::server::testing::PostgresCluster;

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
        std::cerr << "usage: korvel-test-postgres start|stop STATE\n";
        return 2;
    }
    const std::filesystem::path state = argv[2];
    if (std::string(argv[1]) == "stop") {
        PostgresCluster::stopDetached(state);
        return 0;
    }
    PostgresCluster::stopDetached(state);  // one a killed run left behind
    if (const auto reason = PostgresCluster::unavailable()) {
        korvel::server::testing::writeFile(state, "unavailable: " + *reason + "\n");
        std::cout << "PostgreSQL tests will be skipped: " << *reason << "\n";
        return 0;
    }
    try {
        PostgresCluster cluster;
        cluster.detach(state);
        std::cout << "PostgreSQL listening on 127.0.0.1:" << cluster.port() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "korvel-test-postgres: " << error.what() << "\n";
        return 1;
    }
}
