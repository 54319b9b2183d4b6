#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace korvel {

// The log line as a terminal shows it: the level, then the message with the rich-text tags that
// colour it in the engine's labels taken out, e.g. "[info] OnTracking---- Found ".
std::string terminalLogLine(log::Level level, std::string_view message);

// Sends korvel's log to `stream` (the terminal) in that form; the messages themselves keep their
// tags for every other sink.
void installTerminalLogSink(std::FILE* stream = stderr);

}  // namespace korvel
