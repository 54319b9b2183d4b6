/*
 * Checks the publisher's token and keeps the open sessions in a map from the digest of an id to
 * its end time. The plain id leaves once, as the result of open(); valid() and close() hash the id
 * they are given to find its entry. The mutex guards the map alone, as the token's digest and the
 * lifetime stay unchanged after construction.
 */
#include "dashboard/dashboard_sessions.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "core/digest.h"

namespace korvel::server {

DashboardSessions::DashboardSessions(std::string_view token, Clock::duration lifetime)
    : tokenDigest_(sha256Hex(token)), lifetime_(lifetime) {}

bool DashboardSessions::tokenMatches(std::string_view candidate) const {
    // Digests of equal length: the comparison's time depends on neither text.
    const std::string digest = sha256Hex(candidate);
    return CRYPTO_memcmp(digest.data(), tokenDigest_.data(), digest.size()) == 0;
}

std::string DashboardSessions::open(Clock::time_point now) {
    const std::string id = randomToken() + randomToken();
    std::lock_guard lock(mutex_);
    // Ended sessions go first, so a running one is dropped only when kMaxSessions are still
    // running.
    std::erase_if(ends_, [now](const auto& entry) { return entry.second <= now; });
    if (ends_.size() >= kMaxSessions) {
        ends_.erase(std::min_element(ends_.begin(), ends_.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        }));
    }
    ends_[sha256Hex(id)] = now + lifetime_;
    return id;
}

bool DashboardSessions::valid(std::string_view sessionId, Clock::time_point now) {
    const std::string key = sha256Hex(sessionId);
    std::lock_guard lock(mutex_);
    const auto it = ends_.find(key);
    if (it == ends_.end())
        return false;
    // Use does not extend a session, and one that ends exactly now is already over.
    if (it->second <= now) {
        ends_.erase(it);
        return false;
    }
    return true;
}

void DashboardSessions::close(std::string_view sessionId) {
    const std::string key = sha256Hex(sessionId);
    std::lock_guard lock(mutex_);
    ends_.erase(key);
}

}  // namespace korvel::server
