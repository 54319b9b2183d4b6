/*
 * Counts failed logins per address in a window that starts at the first failure and is not moved
 * by later ones. wait() tells how long an address must still wait, failed() adds a failure, and
 * succeeded() forgets the address. One mutex guards the map in all three.
 */
#include "dashboard/login_throttle.h"

#include <algorithm>

namespace korvel::server {

LoginThrottle::Clock::duration LoginThrottle::wait(const std::string& address,
                                                   Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(address);
    if (it == failures_.end())
        return Clock::duration::zero();
    const Clock::time_point end = it->second.first + window_;
    if (end <= now) {
        failures_.erase(it);
        return Clock::duration::zero();
    }
    // With a window of 60 seconds, an address that reached kMaxFailures waits 40 seconds when
    // asked 20 seconds after its first failure.
    return it->second.count >= kMaxFailures ? end - now : Clock::duration::zero();
}

void LoginThrottle::failed(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(address);
    // A window that has run out is dropped, so this failure opens a new one and counts as its
    // first.
    if (it != failures_.end() && it->second.first + window_ <= now) {
        failures_.erase(it);
        it = failures_.end();
    }
    if (it == failures_.end()) {
        std::erase_if(failures_,
                      [&](const auto& entry) { return entry.second.first + window_ <= now; });
        // If the map is still full of running windows, the oldest one makes room, which keeps the
        // map within kMaxAddresses.
        if (failures_.size() >= kMaxAddresses) {
            failures_.erase(std::min_element(
                failures_.begin(), failures_.end(),
                [](const auto& a, const auto& b) { return a.second.first < b.second.first; }));
        }
        it = failures_.emplace(address, Failures{now, 0}).first;
    }
    ++it->second.count;
}

void LoginThrottle::succeeded(const std::string& address) {
    std::lock_guard lock(mutex_);
    failures_.erase(address);
}

}  // namespace korvel::server
