#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace korvel::server {

// Counts the open connections of each client address against a cap.
class AddressQuota {
  public:
    explicit AddressQuota(std::size_t perAddress) : perAddress_(perAddress) {}

    // True when the address had room; the slot is then held until release().
    bool acquire(const std::string& address);
    void release(const std::string& address);

  private:
    std::size_t perAddress_;
    std::mutex mutex_;
    std::map<std::string, std::size_t> open_;
};

}  // namespace korvel::server
