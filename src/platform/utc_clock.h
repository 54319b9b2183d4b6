#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Where the system reads the current UTC time: the real clock, or a clock tests and fixed-step
// runs set and advance themselves.
class UtcClock {
  public:
    virtual ~UtcClock() = default;
    virtual UtcTime now() const = 0;
};

class SystemUtcClock : public UtcClock {
  public:
    UtcTime now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now());
    }
};

class ManualUtcClock : public UtcClock {
  public:
    explicit ManualUtcClock(UtcTime start = {}) : now_(start) {}
    UtcTime now() const override { return now_; }
    void set(UtcTime t) { now_ = t; }
    void advance(std::chrono::milliseconds d) { now_ += d; }

  private:
    UtcTime now_;
};

// The device's date-and-time text of a UTC time, "YYYY-MM-DD HH:MM:SS", and back. The text
// converts back to the same second.
std::string formatUtcDateTime(UtcTime time);
std::optional<UtcTime> parseUtcDateTime(std::string_view text);

// The current time of the clock registered with the world, or of the system clock.
class World;
UtcTime utcNow(const World& world);

}  // namespace korvel
