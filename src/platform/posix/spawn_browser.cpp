/*
 * Opens addresses by starting a handler process for each and remembering its pid. Finished
 * children are collected without blocking at the next openUrl and in the destructor, so a slow
 * handler holds up neither.
 */
#include "platform/posix/spawn_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/log.h"

extern char** environ;

namespace korvel {

SpawnBrowser::SpawnBrowser(std::vector<std::string> command) : command_(std::move(command)) {}

SpawnBrowser::~SpawnBrowser() {
    reapFinished();
}

bool SpawnBrowser::openUrl(const std::string& url) {
    reapFinished();
    if (!isOpenableUrl(url)) {
        log::error("Refused to open the address \"" + url +
                   "\": only http, https, mailto and tel addresses are opened");
        return false;
    }
    if (command_.empty()) {
        log::error("No command to open addresses with");
        return false;
    }
    std::vector<std::string> arguments = command_;
    arguments.push_back(url);
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must not change until the spawn
    // returns.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number itself rather than setting errno.
    const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        log::error("Cannot start " + command_.front() + ": " + std::strerror(error));
        return false;
    }
    children_.push_back(child);
    return true;
}

void SpawnBrowser::reapFinished() {
    std::erase_if(children_, [](pid_t child) {
        int status = 0;
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        // waitpid gives 0 for a child still running, which stays listed. ECHILD means there is no
        // such child left to wait for.
        return result == child || (result < 0 && errno == ECHILD);
    });
}

void SpawnBrowser::waitForHandlers() {
    for (const pid_t child : children_) {
        int status = 0;
        // A signal can interrupt the blocking wait; only then is it repeated.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    children_.clear();
}

}  // namespace korvel
