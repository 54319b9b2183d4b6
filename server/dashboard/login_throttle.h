#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace korvel::server {

// Slows down guessing the publisher's token: an address that failed kMaxFailures logins within a
// window is refused every login until that window has passed since its first failure. A
// right token clears the address's failures. At most kMaxAddresses are followed; the oldest
// window makes room. Thread-safe.
class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMaxFailures = 10;
    static constexpr std::size_t kMaxAddresses = 4096;

    explicit LoginThrottle(Clock::duration window) : window_(window) {}

    // Zero when the address may try; otherwise how long it must wait.
    Clock::duration wait(const std::string& address, Clock::time_point now);
    void failed(const std::string& address, Clock::time_point now);
    void succeeded(const std::string& address);

  private:
    struct Failures {
        Clock::time_point first;
        int count = 0;
    };

    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, Failures> failures_;
};

}  // namespace korvel::server
