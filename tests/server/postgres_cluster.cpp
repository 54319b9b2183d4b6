/*
 * Runs a throwaway PostgreSQL server for the tests and gives each test a database of its own on
 * it. PostgresCluster creates a data folder with initdb, starts the server with pg_ctl and removes
 * both again, while sharedPostgres() decides once per process whether to use a cluster named by a
 * state file or to start one. PostgresDatabase then creates and drops its database through a short
 * administrative connection. Detaching hands the running server over through the state file, whose
 * first line is the folder and second line the port.
 */
#include "postgres_cluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/postgres_connection.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "korvel";
// The system user PostgreSQL runs as when the tests run as root.
constexpr const char* kServiceUser = "postgres";

// The newest installed server's programs.
std::optional<fs::path> binFolder() {
    std::vector<fs::path> found;
    // With an error code, a missing /usr/lib/postgresql yields an empty loop instead of an
    // exception, and the function returns nullopt.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        if (fs::exists(entry.path() / "bin" / "initdb") &&
            fs::exists(entry.path() / "bin" / "pg_ctl"))
            found.push_back(entry.path() / "bin");
    }
    if (found.empty())
        return std::nullopt;
    // Compares the version folder above bin as a number: as text, "9" would sort after "16" and
    // the older server would win.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::atoi(a.parent_path().filename().c_str()) <
               std::atoi(b.parent_path().filename().c_str());
    });
    return found.back();
}

bool runningAsRoot() {
    return geteuid() == 0;
}

// Runs a PostgreSQL program as the user that may run it.
CommandResult runAsServiceUser(const fs::path& program, const std::vector<std::string>& args) {
    if (!runningAsRoot())
        return runProgram(program, args);
    // setpriv switches user, group and supplementary groups before it starts the program. The "--"
    // ends its own options, so that "-D" and the like reach the PostgreSQL program.
    std::vector<std::string> wrapped = {"--reuid=" + std::string(kServiceUser),
                                        "--regid=" + std::string(kServiceUser), "--init-groups",
                                        "--", program.string()};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return runProgram("setpriv", wrapped);
}

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and bind() lets the kernel choose a free one, which getsockname()
    // then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no free loopback port");
    }
    // From here on another process may take the port before pg_ctl binds it, which is why the
    // constructor tries several times.
    close(fd);
    return ntohs(address.sin_port);
}

// Names the "postgres" database that initdb creates, because a database cannot be dropped over a
// connection to itself. No password is needed, as initdb is run with "-A trust".
std::string adminAddress(int port) {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) +
           "/postgres";
}

}  // namespace

std::optional<std::string> PostgresCluster::unavailable() {
    if (!binFolder())
        return "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
    if (runningAsRoot() && getpwnam(kServiceUser) == nullptr)
        return "the tests run as root, which PostgreSQL refuses, and there is no 'postgres' user";
    return std::nullopt;
}

// When a constructor throws, the destructor does not run, so each failure after the folder is made
// has to remove it here.
PostgresCluster::PostgresCluster(Durability durability) {
    if (const auto reason = unavailable())
        throw std::runtime_error(*reason);
    const fs::path bin = *binFolder();
    // mkdtemp replaces the X characters in place, so the text must be writable, and afterwards it
    // holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "korvel-postgres-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // mkdtemp makes the folder accessible to its owner alone. Without the change of owner, the
    // service user could not create the data folder inside it.
    if (runningAsRoot()) {
        const passwd* user = getpwnam(kServiceUser);
        if (chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            fs::remove_all(folder_);
            throw std::runtime_error("cannot hand " + folder_.string() + " to " + kServiceUser);
        }
    }
    const CommandResult init =
        runAsServiceUser(bin / "initdb", {"-D", (folder_ / "data").string(), "-U", kUser, "-A",
                                          "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
    if (init.exitCode != 0) {
        fs::remove_all(folder_);
        throw std::runtime_error("initdb failed: " + init.err);
    }
    // Loopback only, the socket in the cluster's folder.
    const std::string durable = durability == Durability::Full
                                    ? ""
                                    : " -c fsync=off -c synchronous_commit=off"
                                      " -c full_page_writes=off";
    std::string failure;
    // A port_ of 0 means not started yet. Each of the up to five attempts asks for a new port, and
    // the output of the last failure goes into the exception.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = freeLoopbackPort();
        // With -w, pg_ctl waits up to 60 seconds for the server to come up, so an exit code of 0
        // means that it can be used.
        const CommandResult start = runAsServiceUser(
            bin / "pg_ctl", {"-D", (folder_ / "data").string(), "-l",
                             (folder_ / "server.log").string(), "-w", "-t", "60", "-o",
                             "-p " + std::to_string(port) + " -c listen_addresses=127.0.0.1" +
                                 " -c unix_socket_directories=" + folder_.string() + durable +
                                 " -c max_connections=300 -c shared_buffers=128MB",
                             "start"});
        if (start.exitCode == 0) {
            port_ = port;
        } else {
            failure = start.out + start.err;  // most likely the port was taken meanwhile
        }
    }
    if (port_ == 0) {
        fs::remove_all(folder_);
        throw std::runtime_error("pg_ctl start failed: " + failure);
    }
}

PostgresCluster::~PostgresCluster() {
    if (!detached_)
        stop(folder_);
}

// Needs only the folder, so a process that did not start the server can stop it. Immediate mode
// skips the closing checkpoint, which is no loss as the data is deleted next, and -w keeps the
// removal from starting while the server still runs.
void PostgresCluster::stop(const fs::path& folder) {
    if (const auto bin = binFolder())
        runAsServiceUser(*bin / "pg_ctl",
                         {"-D", (folder / "data").string(), "-m", "immediate", "-w", "stop"});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void PostgresCluster::detach(const fs::path& stateFile) {
    writeFile(stateFile, folder_.string() + "\n" + std::to_string(port_) + "\n");
    // Set after the write, so if writing the state file throws, the destructor still stops the
    // server.
    detached_ = true;
}

void PostgresCluster::stopDetached(const fs::path& stateFile) {
    std::ifstream in(stateFile);
    std::string folder;
    // The leading slash tells a folder from an "unavailable: ..." line, for which there is no
    // server to stop and only the state file is removed. A missing or empty file is treated the
    // same way.
    if (std::getline(in, folder) && !folder.empty() && folder.starts_with("/"))
        stop(folder);
    std::error_code ignored;
    fs::remove(stateFile, ignored);
}

const SharedPostgres& sharedPostgres() {
    // Owns the cluster until the process exits, when its destructor stops the server. It stays
    // empty when the cluster comes from a state file.
    static std::unique_ptr<PostgresCluster> own;
    static const SharedPostgres shared = [] {
        SharedPostgres result;
        if (const char* stateFile = std::getenv("KORVEL_TEST_POSTGRES")) {
            std::ifstream in(stateFile);
            std::string first, second;
            std::getline(in, first);
            std::getline(in, second);
            // The prefix is 13 characters long, so the rest is the bare reason. A missing file
            // leaves both lines empty and ends in the last branch.
            if (first.starts_with("unavailable: ")) {
                result.unavailable = first.substr(13);
            } else if (!second.empty()) {
                result.port = std::stoi(second);
            } else {
                result.unavailable = std::string("no cluster state in ") + stateFile;
            }
            return result;
        }
        if (const auto reason = PostgresCluster::unavailable()) {
            result.unavailable = *reason;
            return result;
        }
        own = std::make_unique<PostgresCluster>();
        result.port = own->port();
        return result;
    }();
    return shared;
}

PostgresDatabase::PostgresDatabase() {
    const SharedPostgres& shared = sharedPostgres();
    if (!shared.port)
        throw std::runtime_error("no PostgreSQL: " + shared.unavailable);
    static std::atomic<int> counter{0};
    // The process number keeps test processes sharing a cluster apart, and the counter does so for
    // databases within one process, as in korvel_test_4321_2. The name has only lower-case
    // letters, digits and underscores, so it can stand unquoted in SQL.
    name_ = "korvel_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    PostgresConnection admin(adminAddress(*shared.port));
    admin.run("CREATE DATABASE " + name_);
    address_ = "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(*shared.port) +
               "/" + name_;
}

PostgresDatabase::~PostgresDatabase() {
    try {
        // The port is set here, since the constructor throws without one. FORCE ends connections
        // still open to the database, which would otherwise block the drop. Exceptions are caught
        // because one leaving a destructor would end the test process.
        PostgresConnection admin(adminAddress(*sharedPostgres().port));
        admin.run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster is going away with the test run anyway.
    }
}

}  // namespace korvel::server::testing
