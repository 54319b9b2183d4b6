/*
 * Diverts the log into a list for as long as the object lives: the constructor installs a sink
 * that feeds add() and keeps the sink it replaced, and the destructor puts that one back. Nested
 * captures must therefore end in the reverse order of their creation.
 */
#include "support/log_capture.h"

#include <algorithm>

namespace korvel::testing {

LogCapture::LogCapture() {
    // The sink holds this object's address, so the object must stay in place until the destructor
    // replaces the sink.
    previous_ =
        log::setSink([this](log::Level level, std::string_view message) { add(level, message); });
}

LogCapture::~LogCapture() {
    log::setSink(std::move(previous_));
}

void LogCapture::add(log::Level level, std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(message)});
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.message.find(fragment) != std::string::npos;
    });
}

bool LogCapture::contains(log::Level level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level == level && l.message.find(fragment) != std::string::npos;
    });
}

std::size_t LogCapture::count(log::Level level) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(),
                                                  [&](const Line& l) { return l.level == level; }));
}

// The sink stays installed, so later lines are still collected.
void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::string LogCapture::text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    // Walks lines_ directly because lines() would lock mutex_ again, and a std::mutex cannot be
    // locked twice by one thread.
    for (const auto& l : lines_) {
        out += std::string(log::levelName(l.level)) + ": " + l.message + "\n";
    }
    return out;
}

}  // namespace korvel::testing
