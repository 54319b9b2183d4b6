/*
 * Filters messages by level and passes the rest to one sink shared by the whole process. The sink,
 * the minimum level and their mutex are function-local statics, built on first use, so logging
 * already works while other files' globals are being constructed. The mutex stays held through the
 * sink call, so messages from different threads never overlap.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace korvel::log {

namespace {

// Backends may log from their worker threads.
std::recursive_mutex& sinkMutex() {
    // Recursive because a sink may itself log: that nested write locks again on the same thread.
    static std::recursive_mutex mutex;
    return mutex;
}

void writeToStderr(Level level, std::string_view message) {
    // A string_view need not end in a null character, so each length is passed as the precision.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(levelName(level).size()),
                 levelName(level).data(), static_cast<int>(message.size()), message.data());
}

Sink& currentSink() {
    static Sink sink = writeToStderr;
    return sink;
}

Level& minimumLevel() {
    static Level level = Level::Info;
    return level;
}

}  // namespace

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : Sink(writeToStderr);
    return previous;
}

void setMinimumLevel(Level level) {
    std::lock_guard lock(sinkMutex());
    minimumLevel() = level;
}

void write(Level level, std::string_view message) {
    std::lock_guard lock(sinkMutex());
    if (level < minimumLevel())
        return;
    currentSink()(level, message);
}

std::string_view levelName(Level level) {
    switch (level) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}

}  // namespace korvel::log
