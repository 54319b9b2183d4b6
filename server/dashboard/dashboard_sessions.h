#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace korvel::server {

// The publisher's token and the dashboard's sessions. The token is kept only as its SHA-256 and
// compared in constant time; a session id is random, known to the server only by its SHA-256,
// and ends at a fixed time after the login. Thread-safe.
class DashboardSessions {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxSessions = 1024;

    DashboardSessions(std::string_view token, Clock::duration lifetime);

    bool tokenMatches(std::string_view candidate) const;
    // A new session id, valid until now + lifetime; the session ending soonest makes room when
    // kMaxSessions are open.
    std::string open(Clock::time_point now);
    bool valid(std::string_view sessionId, Clock::time_point now);
    void close(std::string_view sessionId);

    Clock::duration lifetime() const { return lifetime_; }

  private:
    std::string tokenDigest_;
    Clock::duration lifetime_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> ends_;  // by the id's SHA-256
};

}  // namespace korvel::server
