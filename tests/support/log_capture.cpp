#include "support/log_capture.h"

#include <algorithm>

namespace korvel::testing {

LogCapture::LogCapture() {
    previous_ = log::setSink([this](log::Level level, std::string_view message) {
        lines_.push_back({level, std::string(message)});
    });
}

LogCapture::~LogCapture() {
    log::setSink(std::move(previous_));
}

bool LogCapture::contains(std::string_view fragment) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.message.find(fragment) != std::string::npos;
    });
}

bool LogCapture::contains(log::Level level, std::string_view fragment) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level == level && l.message.find(fragment) != std::string::npos;
    });
}

std::size_t LogCapture::count(log::Level level) const {
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(),
                                                  [&](const Line& l) { return l.level == level; }));
}

std::string LogCapture::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += std::string(log::levelName(l.level)) + ": " + l.message + "\n";
    }
    return out;
}

}  // namespace korvel::testing
