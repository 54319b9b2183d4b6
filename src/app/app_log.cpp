/*
 * Sends log messages to a private file and passes a selection of them on to the terminal stream.
 * The constructor prepares the folder, sets the previous log aside, opens a fresh file and only
 * then replaces the global sink, so a constructor that throws leaves the earlier sink in place.
 * From then on messages arrive in write(), until the destructor puts the earlier sink back.
 */
#include "app/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// An empty or relative value is skipped like an unset one; when neither variable helps, the
// system's temporary folder serves.
fs::path stateHome() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".local/state";
    return fs::temp_directory_path();
}

// "2026-12-25T07:40:01.250Z ".
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second is kept: 1250 ms since the epoch leaves 250, printed as ".250".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ ", static_cast<int>(millis));
    return text;
}

}  // namespace

fs::path defaultLogFile() {
    return stateHome() / "korvel" / "korvel.log";
}

bool keepPreviousLog(const fs::path& file, std::error_code& error) {
    error.clear();
    // A missing file counts as success: exists() returns false with `error` clear. Only a lookup
    // that fails gives false here.
    if (!fs::exists(file, error))
        return !error;
    fs::rename(file, fs::path(file) += ".1", error);
    return !error;
}

AppLog::AppLog(const fs::path& file, TerminalOptions terminal, std::FILE* stream)
    : path_(file), stream_(stream), terminal_(terminal) {
    std::error_code error;
    // create_directories returns true only when it made a folder, so one that was already there
    // keeps its permissions.
    if (file.has_parent_path() && fs::create_directories(file.parent_path(), error))
        ::chmod(file.parent_path().c_str(), S_IRWXU);
    if (error || !keepPreviousLog(file, error))
        throw std::runtime_error("cannot write the log file " + file.string() + ": " +
                                 error.message());
    // The log holds addresses and device identifiers: for the owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !(file_ = ::fdopen(fd, "w"))) {
        // Saved before close(), which may overwrite errno.
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot write the log file " + file.string() + ": " +
                                 std::generic_category().message(reason));
    }
    previous_ =
        log::setSink([this](log::Level level, std::string_view message) { write(level, message); });
    log::setMinimumLevel(log::Level::Debug);
}

AppLog::~AppLog() {
    log::setMinimumLevel(log::Level::Info);
    // The sink holds `this`, so it must be gone before the file closes.
    log::setSink(std::move(previous_));
    std::fclose(file_);
}

void AppLog::write(log::Level level, std::string_view message) {
    const std::string head = timestamp() + "[" + std::string(log::levelName(level)) + "] ";
    std::fwrite(head.data(), 1, head.size(), file_);
    std::fwrite(message.data(), 1, message.size(), file_);
    std::fputc('\n', file_);
    // A crash keeps every line written before it.
    std::fflush(file_);
    if (const auto line = terminal_.lineFor(level, message))
        std::fwrite(line->data(), 1, line->size(), stream_);
}

}  // namespace korvel
