#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::server::testing {

// The build folder that ctest names in KORVEL_BUILD_DIR; the binaries and the generated sample
// content live there.
std::filesystem::path buildDir();
std::filesystem::path serverBinary();
std::filesystem::path sampleContent();

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program (a path, or a name looked up in PATH) with the arguments to completion (killed
// after a minute).
CommandResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args);
// The same with the korvel-server binary.
CommandResult runServerCommand(const std::vector<std::string>& args);

// A running korvel-server process started on port 0. The constructor waits for the first line
// on stdout (the address) and throws when none comes; the destructor stops the process with
// SIGTERM.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& args);
    // --content DIR --db DB --listen 127.0.0.1:0 plus extra arguments.
    ServerProcess(const std::filesystem::path& content, const std::filesystem::path& db,
                  const std::vector<std::string>& extra = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:PORT/", as the server printed it.
    const std::string& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    // baseUrl() followed by target without its leading "/".
    std::string url(const std::string& target) const;
    // Stops the process and returns its exit code (-1 when it had to be killed).
    int stop();
    std::string stderrText() const;

  private:
    pid_t pid_ = -1;
    int pidFd_ = -1;
    std::string baseUrl_;
    int port_ = 0;
    TempDir logs_;
    std::filesystem::path stderrFile_;
};

}  // namespace korvel::server::testing
