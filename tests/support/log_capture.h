#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace korvel::testing {

// Collects every log line while alive, then restores the previous sink. Backends log from their
// worker threads while the test reads on its own, so every access to the lines takes one lock.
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

    // A copy of the lines written so far.
    std::vector<Line> lines() const;
    // True when some line at `level` contains `fragment`.
    bool contains(std::string_view fragment) const;
    bool contains(log::Level level, std::string_view fragment) const;
    std::size_t count(log::Level level) const;
    void clear();
    // Every line, one per row, for failure messages.
    std::string text() const;

  private:
    void add(log::Level level, std::string_view message);

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    log::Sink previous_;
};

}  // namespace korvel::testing
