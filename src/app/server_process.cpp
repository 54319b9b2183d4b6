/*
 * Runs the content server as a child process and finds its executable and sample content on disk.
 * The constructor picks a port, opens the output file, forks and execs the server, then polls the
 * port until a connection succeeds, so a constructed object has a server that has already
 * answered. pid_ is the shared state: it holds the child while there is one to stop, and -1
 * otherwise. The two find functions are independent of the class and work only from paths.
 */
#include "app/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace korvel {
namespace {

// Port 0 is allowed and asks bind to choose a free port. The port and address are stored in
// network byte order, hence htons and htonl.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port the system just handed out; the server binds it a moment later.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for a free port");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // getsockname overwrites the address with the port that bind chose, since the address passed
    // in still says 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// Probes by making a real TCP connection and closing it at once without sending anything. Failing
// to get a socket counts as not accepting, so the caller simply tries again.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = loopback(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The server's output: its log file, or nowhere, but never korvel's terminal.
int openOutput(const std::filesystem::path& logFile) {
    const char* path = logFile.empty() ? "/dev/null" : logFile.c_str();
    // O_TRUNC empties the log of the previous run at each start, and mode 0600 gives a new log to
    // its owner alone. O_CLOEXEC closes this descriptor at exec; the copies that dup2 makes do not
    // inherit the flag, so the server keeps only its stdout and stderr.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the server log " + std::string(path) + ": " +
                                 std::generic_category().message(errno));
    return fd;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& executable,
                             const std::filesystem::path& contentDir,
                             const std::filesystem::path& stateDir,
                             const std::filesystem::path& logFile) {
    std::filesystem::create_directories(stateDir);
    const int port = freeLoopbackPort();
    const int output = openOutput(logFile);
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    // Built before the fork because building it allocates memory, which the child must not do.
    // argv points into these strings, so args must stay alive and unchanged until execv.
    std::vector<std::string> args = {executable.string(),
                                     "--content",
                                     contentDir.string(),
                                     "--db",
                                     (stateDir / "server.sqlite").string(),
                                     "--listen",
                                     listen};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Between fork and exec the child only makes async-signal-safe calls, so forking is sound
    // with threads running. The server is told to end with korvel, even when korvel dies
    // without stopping it.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        pid_ = -1;
        // Saved before close, which may overwrite errno.
        const int reason = errno;
        close(output);
        throw std::runtime_error("cannot start " + executable.string() + ": " +
                                 std::generic_category().message(reason));
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal is not sent for a parent that ended before prctl ran. A changed parent
        // id reveals that case, and the child then leaves instead of running on alone.
        if (getppid() != parent)
            _exit(127);
        // _exit rather than exit, so that the child does not run korvel's exit handlers or flush
        // stdio buffers copied from it.
        if (dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
            _exit(127);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    // The child has its own copy of the descriptor; the parent needs it no longer.
    close(output);
    baseUrl_ = "http://" + listen + "/";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One probe about every 20 ms for up to 10 seconds. Each failed probe first checks whether the
    // child has ended, so a server that quits at once is reported without waiting for the
    // deadline.
    while (!accepts(port)) {
        int status = 0;
        // A return equal to pid_ means the child has ended and is now reaped. Its id may be reused
        // by the system, so it must not be signalled again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(executable.string() + " exited at start" +
                                     (logFile.empty() ? "" : " (see " + logFile.string() + ")"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The destructor does not run when a constructor throws, so the child has to be
            // stopped and reaped here.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error(executable.string() + " does not answer on " + listen);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Reaps the child so that no zombie remains. This blocks until the server has really ended.
    waitpid(pid_, nullptr, 0);
}

// For korvel at /b/src/app/korvel, three parent steps give /b and the first candidate
// /b/server/korvel-server; the second is /b/src/app/korvel-server. The build folder wins when both
// exist. Errors count as not found, so nothing is thrown for them.
std::filesystem::path findBuiltServer() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    for (const auto& candidate :
         {self.parent_path().parent_path().parent_path() / "server" / "korvel-server",
          self.parent_path() / "korvel-server"}) {
        if (std::filesystem::exists(candidate, error))
            return candidate;
    }
    return {};
}

// Two steps up from /b/server/korvel-server give /b, and from /usr/bin/korvel-server give /usr.
// When neither folder exists the first path is still returned, so a result does not prove that the
// content is there.
std::filesystem::path findSampleContent(const std::filesystem::path& server) {
    const auto above = server.parent_path().parent_path();
    std::error_code error;
    for (const auto& candidate :
         {above / "sample-content", above / "share/korvel/sample-content"}) {
        if (std::filesystem::is_directory(candidate, error))
            return candidate;
    }
    return above / "sample-content";
}

}  // namespace korvel
