#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace korvel::testing {

// Collects every log line while alive, then restores the previous sink.
class LogCapture {
  public:
    struct Line {
        log::Level level;
        std::string message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    // True when some line at `level` contains `fragment`.
    bool contains(std::string_view fragment) const;
    bool contains(log::Level level, std::string_view fragment) const;
    std::size_t count(log::Level level) const;
    void clear() { lines_.clear(); }
    // Every line, one per row, for failure messages.
    std::string text() const;

  private:
    std::vector<Line> lines_;
    log::Sink previous_;
};

}  // namespace korvel::testing
