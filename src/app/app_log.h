#pragma once

#include <cstdio>
#include <filesystem>

#include "app/terminal_log_sink.h"
#include "engine/core/log.h"

namespace korvel {

// "$XDG_STATE_HOME/korvel/korvel.log", with ~/.local/state when the variable is unset or not an
// absolute path.
std::filesystem::path defaultLogFile();

// Moves `file` to "<file>.1" (replacing the one kept before) so that a new run starts it afresh;
// false, with the reason in `error`, when it cannot.
bool keepPreviousLog(const std::filesystem::path& file, std::error_code& error);

// korvel's log while it runs: every line the system writes, debug lines included, goes with its
// exact text, time and level to the log file (the previous run's kept as "<file>.1"), and what
// a person needs (TerminalLog) to the terminal. Restores the previous sink when destroyed.
class AppLog {
  public:
    // Throws std::runtime_error, saying why, when the file cannot be written.
    AppLog(const std::filesystem::path& file, TerminalOptions terminal, std::FILE* stream = stderr);
    ~AppLog();
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;

    const std::filesystem::path& file() const { return path_; }

  private:
    void write(log::Level level, std::string_view message);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::FILE* stream_;
    TerminalLog terminal_;
    log::Sink previous_;
};

}  // namespace korvel
