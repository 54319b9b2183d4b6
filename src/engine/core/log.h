#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel::log {

// Debug lines are the details a developer follows a run by; they are dropped unless the minimum
// level lets them through.
enum class Level { Debug, Info, Warning, Error };

using Sink = std::function<void(Level, std::string_view)>;

// Replaces the sink; an empty sink restores the default one (stderr). Returns the previous sink.
Sink setSink(Sink sink);

// Messages below this level (Info at first) are dropped before they reach the sink.
void setMinimumLevel(Level level);

void write(Level level, std::string_view message);
inline void debug(std::string_view message) {
    write(Level::Debug, message);
}
inline void info(std::string_view message) {
    write(Level::Info, message);
}
inline void warning(std::string_view message) {
    write(Level::Warning, message);
}
inline void error(std::string_view message) {
    write(Level::Error, message);
}

std::string_view levelName(Level level);

}  // namespace korvel::log
