/*
 * Starts a program with posix_spawn, its output redirected to a log file and its environment
 * adjusted, and keeps the process id until the process has been waited for. The id is the only
 * state: a positive one means there is a child to signal or reap, and wait() resets it.
 */
#include "app/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string_view>

extern char** environ;

namespace korvel::testing {

namespace {

// The test's environment, with the XDG state folder (korvel's log file) in `state`: a run never
// writes into the home folder of whoever runs the tests.
std::vector<std::string> childEnvironment(const std::filesystem::path& state) {
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        // The inherited entry is left out so that the variable doesn't appear twice, which would
        // leave open which value the child sees.
        if (!std::string_view(*v).starts_with("XDG_STATE_HOME="))
            variables.emplace_back(*v);
    }
    variables.push_back("XDG_STATE_HOME=" + std::filesystem::absolute(state).string());
    return variables;
}

// The result points into `texts`, which must stay alive and unchanged while it is used. The null
// at the end is what posix_spawn needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& log) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv = pointers(copy);
    std::vector<std::string> variables = childEnvironment(log.parent_path() / "state");
    std::vector<char*> envp = pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1, so that errors join the output in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args.front());
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

int ChildProcess::wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor and signal() from touching an id the system may have reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::signal(int number) {
    if (pid_ > 0)
        kill(pid_, number);
}

int runProgram(const std::vector<std::string>& args, const std::filesystem::path& log) {
    return ChildProcess(args, log).wait();
}

}  // namespace korvel::testing
