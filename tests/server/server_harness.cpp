/*
 * Runs the server binary and other programs as child processes with a bounded wait. spawn() forks
 * and opens a pidfd; reap() polls that descriptor, kills a child that is late, collects its status
 * and closes the descriptor. runProgram() does both in one call, while ServerProcess keeps the
 * child from its constructor until stop(). Output goes to files in a TempDir, except the server's
 * stdout, a pipe read for the address line.
 */
#include "server_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(20);
constexpr auto kCommandLimit = std::chrono::seconds(60);

struct Child {
    pid_t pid = -1;
    int pidFd = -1;  // readable once the child has ended
};

// Starts program with stdin from /dev/null. The child gets SIGTERM when the thread that started
// it ends, so a test process that dies without running its destructors leaves no server behind.
Child spawn(const fs::path& program, const std::vector<std::string>& args, int stdoutFd,
            int stderrFd) {
    // Built before the fork because the child may not allocate. raw points into these strings, so
    // they must stay unchanged until exec.
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& arg : argv)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0)
        throw std::runtime_error("cannot open /dev/null");
    const pid_t parent = getpid();
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl() took effect sends no signal; the changed parent id
        // gives it away.
        if (getppid() != parent)
            _exit(127);
        dup2(devNull, 0);
        dup2(stdoutFd, 1);
        dup2(stderrFd, 2);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    close(devNull);
    if (child.pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    // A pidfd can be polled with a timeout, which waitpid() does not offer.
    child.pidFd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    if (child.pidFd < 0) {
        // Without a descriptor reap() could not wait for this child, so it is killed and collected
        // before the throw.
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        throw std::runtime_error("pidfd_open failed");
    }
    return child;
}

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Not below zero: poll() would take a negative value as no time limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child to end, killing it when it outlives the limit.
int reap(Child& child, std::chrono::seconds limit) {
    pollfd ended{child.pidFd, POLLIN, 0};
    // Both a timeout (0) and a failed poll (-1) count as late, so waitpid() below does not wait on
    // a child that goes on running.
    const bool inTime = poll(&ended, 1, remainingMs(Clock::now() + limit)) > 0;
    if (!inTime)
        kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.pidFd);
    child = Child{};
    // -1 also stands for death by a signal: exit(3) gives 3, a crash gives -1.
    return inTime && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

fs::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error("KORVEL_BUILD_DIR is not set (run the tests through ctest)");
    }
    return dir;
}

fs::path serverBinary() {
    return buildDir() / "server" / "korvel-server";
}

fs::path sampleContent() {
    return buildDir() / "sample-content";
}

TempDir::TempDir() {
    // mkdtemp() replaces the XXXXXX in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "korvel-server-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

CommandResult runProgram(const fs::path& program, const std::vector<std::string>& args) {
    TempDir dir;
    // Files, not pipes: nothing reads while reap() waits, and a child with much output would block
    // on a full pipe.
    const fs::path outFile = dir / "out";
    const fs::path errFile = dir / "err";
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Child child = spawn(program, args, out, err);
    close(out);
    close(err);
    CommandResult result;
    result.exitCode = reap(child, kCommandLimit);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

CommandResult runServerCommand(const std::vector<std::string>& args) {
    return runProgram(serverBinary(), args);
}

ServerProcess::ServerProcess(const std::vector<std::string>& args) : stderrFile_(logs_ / "stderr") {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const int err = open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Child child = spawn(serverBinary(), args, pipeFds[1], err);
    pid_ = child.pid;
    pidFd_ = child.pidFd;
    // While this copy of the write end is open, read() cannot report the end of a server that
    // failed to start.
    close(pipeFds[1]);
    close(err);

    // The first line is the address; the pipe closes early when the process fails to start.
    std::string line;
    const auto deadline = Clock::now() + kStartLimit;
    while (line.find('\n') == std::string::npos) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (poll(&readable, 1, remainingMs(deadline)) <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    const std::size_t newline = line.find('\n');
    if (newline == std::string::npos) {
        // The destructor does not run when a constructor throws, so the child is stopped here;
        // after that its stderr is complete.
        stop();
        throw std::runtime_error("korvel-server printed no address; stderr: " + stderrText());
    }
    baseUrl_ = line.substr(0, newline);
    // The last colon comes before the port; from "40123/" atoi() reads 40123 and stops at the
    // slash.
    const std::size_t colon = baseUrl_.rfind(':');
    port_ = std::atoi(baseUrl_.c_str() + colon + 1);
}

ServerProcess::ServerProcess(const fs::path& content, const fs::path& db,
                             const std::vector<std::string>& extra)
    : ServerProcess([&] {
          std::vector<std::string> args = {"--content", content.string(), "--db",
                                           db.string(), "--listen",       "127.0.0.1:0"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
      }()) {}

ServerProcess::~ServerProcess() {
    stop();
}

std::string ServerProcess::url(const std::string& target) const {
    return baseUrl_ + (target.starts_with('/') ? target.substr(1) : target);
}

int ServerProcess::stop() {
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    Child child{pid_, pidFd_};
    // Cleared first, so a second stop(), such as the destructor's, returns -1 and does not signal
    // a process id that may be in use again.
    pid_ = -1;
    pidFd_ = -1;
    return reap(child, kStopLimit);
}

std::string ServerProcess::stderrText() const {
    return readFile(stderrFile_);
}

}  // namespace korvel::server::testing
