#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::testing {

// A program run by a test, its standard output and error going to `log`, its XDG state folder
// (where korvel keeps its log file) the folder "state" beside `log`.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& log);
    // Stops it (SIGTERM) when still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the end; the exit status, or -1 when it was killed by a signal.
    int wait();
    void signal(int number);

  private:
    pid_t pid_ = -1;
};

// Runs a program to its end and returns its exit status.
int runProgram(const std::vector<std::string>& args, const std::filesystem::path& log);

}  // namespace korvel::testing
