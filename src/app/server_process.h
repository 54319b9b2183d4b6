#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>

namespace korvel {

// The reference content server run as a child process on a free loopback port, for a korvel
// started without --server. Stopped (SIGTERM, then waited for) when destroyed, and by the system
// when korvel dies.
class ServerProcess {
  public:
    // Starts `executable` on `contentDir`, keeping its database in `stateDir` and writing its
    // output (its request log) to `logFile` (none when empty), and waits until it accepts
    // connections. Throws std::runtime_error when it does not start or answer in time.
    ServerProcess(const std::filesystem::path& executable, const std::filesystem::path& contentDir,
                  const std::filesystem::path& stateDir, const std::filesystem::path& logFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:PORT/".
    const std::string& baseUrl() const { return baseUrl_; }

  private:
    pid_t pid_ = -1;
    std::string baseUrl_;
};

// The korvel-server of the build folder korvel runs from ("BUILD/src/app/korvel" next to
// "BUILD/server/korvel-server"), else the one installed beside korvel ("PREFIX/bin"), or an
// empty path.
std::filesystem::path findBuiltServer();

// The sample content of that server: "BUILD/sample-content" or, installed,
// "PREFIX/share/korvel/sample-content".
std::filesystem::path findSampleContent(const std::filesystem::path& server);

}  // namespace korvel
