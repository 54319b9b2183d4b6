#pragma once

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace korvel {

// The log line as a terminal shows it: the level, then the message on one line with the
// rich-text tags that colour it in the engine's labels taken out, e.g.
// "[info] OnTracking---- Found ".
std::string terminalLogLine(log::Level level, std::string_view message);

// What the terminal shows of the system's log.
struct TerminalOptions {
    // Every line, details included.
    bool verbose = false;
    // Lines below this level stay off the terminal (Info: milestones, warnings and errors).
    log::Level level = log::Level::Info;
};

// Chooses the lines a person reads in the terminal: at info level only the milestones of a
// session (the content server started, a marker recognised, its content placed, the marker
// closed, the statistics sent, a screenshot or scene dump written), then every warning and
// error; the rest of the info lines are details, like the debug lines, shown when verbose. A
// warning that needs an explanation gets it, once.
class TerminalLog {
  public:
    explicit TerminalLog(TerminalOptions options) : options_(options) {}

    // The line to print for a message, or nothing when the terminal leaves it out.
    std::optional<std::string> lineFor(log::Level level, std::string_view message);

  private:
    TerminalOptions options_;
    std::set<std::string, std::less<>> explained_;
};

// Sends korvel's log to `stream` (the terminal) through a TerminalLog; the messages themselves
// keep their tags for every other sink.
void installTerminalLogSink(TerminalOptions options = {}, std::FILE* stream = stderr);

}  // namespace korvel
