/*
 * Counts held slots per address under one mutex; only a successful acquire() may be paired with a
 * release(), whose last call erases the address's entry.
 */
#include "core/address_quota.h"

namespace korvel::server {

bool AddressQuota::acquire(const std::string& address) {
    std::lock_guard lock(mutex_);
    std::size_t& open = open_[address];
    if (open >= perAddress_)
        return false;
    ++open;
    return true;
}

void AddressQuota::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(address);
    if (it != open_.end() && --it->second == 0)
        open_.erase(it);
}

}  // namespace korvel::server
